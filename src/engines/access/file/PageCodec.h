#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace tw::access {

// How the pages of one file are stored, when they are not stored plain. Each page is turned
// into its stored form and back on its own, from its number alone, so a page can be read or
// written without touching any other. Page 0 (the header) never passes through a codec.
class PageCodec {
  public:
    virtual ~PageCodec() = default;
    // Both act in place on one whole page, as read from or written to the file.
    virtual void decode(std::uint32_t pageNumber, std::span<std::uint8_t> page) = 0;
    virtual void encode(std::uint32_t pageNumber, std::span<std::uint8_t> page) = 0;
};

// Jet 3 and Jet 4 "encryption": RC4 with the file's key XORed with the page number.
std::unique_ptr<PageCodec> makeJetPageCodec(std::uint32_t encodingKey);

} // namespace tw::access

/*
 * Encrypts and decrypts database pages with RC4 behind the PageCodec interface, each page with its
 * own key. makeJetPageCodec is the only way to build one from outside. Both directions run through
 * the one apply method.
 */
#include "engines/access/file/PageCodec.h"

#include "engines/access/crypto/Rc4.h"
#include "engines/access/file/ByteWriter.h"

namespace tw::access {

namespace {

// A stream cipher: encoding and decoding are the same operation.
class JetPageCodec final : public PageCodec {
  public:
    explicit JetPageCodec(std::uint32_t encodingKey) : encodingKey_(encodingKey) {}

    void decode(std::uint32_t pageNumber, std::span<std::uint8_t> page) override {
        apply(pageNumber, page);
    }
    void encode(std::uint32_t pageNumber, std::span<std::uint8_t> page) override {
        apply(pageNumber, page);
    }

  private:
    void apply(std::uint32_t pageNumber, std::span<std::uint8_t> page) const {
        std::uint8_t keyBytes[4];
        // The page key is the file's key XOR the page number, written as four bytes, so key 0x10
        // on page 3 gives 0x13 and each page has its own keystream.
        ByteWriter(keyBytes, sizeof keyBytes).u32(0, encodingKey_ ^ pageNumber);
        // A fresh Rc4 on each call starts the keystream at the page's first byte, so any page
        // decodes without the others.
        Rc4(keyBytes, sizeof keyBytes).apply(page.data(), page.size());
    }

    std::uint32_t encodingKey_;
};

} // namespace

std::unique_ptr<PageCodec> makeJetPageCodec(std::uint32_t encodingKey) {
    return std::make_unique<JetPageCodec>(encodingKey);
}

} // namespace tw::access

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tw::access {

// The RC4 stream cipher: Jet masks its header with it and "encrypts" pages with it.
class Rc4 {
  public:
    Rc4(const std::uint8_t* key, std::size_t keyLength);
    void apply(std::uint8_t* data, std::size_t length);

  private:
    std::array<std::uint8_t, 256> state_{};
    std::uint8_t i_ = 0;
    std::uint8_t j_ = 0;
};

} // namespace tw::access

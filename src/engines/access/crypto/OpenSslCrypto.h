#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tw::access {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

// Thin owners of OpenSSL's hashes and block ciphers, fetched once by name and reused, so that
// a loop of 100,000 hashes or one cipher call per page pays no lookup. No OpenSSL header leaks
// out of here. A failure inside OpenSSL is a std::runtime_error: it means a broken install,
// not a bad file.
class Digest {
  public:
    // name: an OpenSSL fetch name ("SHA1", "SHA512"); an unknown one gives a null digest.
    static std::unique_ptr<Digest> named(const char* name);
    ~Digest();

    std::size_t size() const;
    Bytes hash(std::initializer_list<ByteSpan> parts);
    // The same over parts handed over one at a time (a whole file, read a piece at a time).
    void begin();
    void add(ByteSpan part);
    Bytes finish();
    // h = H(LE32(i) || h) for i = 0 .. count-1: the spin loop of Office's key derivation.
    void iterate(Bytes& h, std::uint32_t count);

  private:
    struct Impl;
    explicit Digest(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A block cipher in one mode, without padding: the data must be whole blocks.
class BlockCipher {
  public:
    // name: an OpenSSL fetch name ("AES-256-CBC", "AES-128-ECB"); unknown gives null.
    static std::unique_ptr<BlockCipher> named(const char* name);
    ~BlockCipher();

    std::size_t keyLength() const;
    std::size_t blockSize() const;
    // In place; iv is ignored by modes without one.
    void decrypt(ByteSpan key, ByteSpan iv, std::span<std::uint8_t> data);
    void encrypt(ByteSpan key, ByteSpan iv, std::span<std::uint8_t> data);

  private:
    struct Impl;
    explicit BlockCipher(std::unique_ptr<Impl> impl);
    void apply(bool encrypt, ByteSpan key, ByteSpan iv, std::span<std::uint8_t> data);
    std::unique_ptr<Impl> impl_;
};

} // namespace tw::access

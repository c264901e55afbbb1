#pragma once

#include "engines/access/crypto/EncryptionInfo.h"
#include "engines/access/crypto/OpenSslCrypto.h"

#include <QString>
#include <array>
#include <optional>

namespace tw::access {

using BlockKey = std::array<std::uint8_t, 4>;

// Office caps a password at this many UTF-16 code units; a longer one cannot be right.
inline constexpr qsizetype maxOfficePasswordLength = 255;

// The password as Office hashes it: UTF-16LE, no terminator (so characters beyond the basic
// plane are their surrogate pairs).
Bytes officePasswordBytes(const QString& password);

// What every per-page key and IV is derived from: the file's encoding key XOR the page number.
BlockKey blockKey(std::uint32_t encodingKey, std::uint32_t pageNumber);

// --- agile: the page key is stored wrapped under a key derived from the password ---

// The password hash after the encryptor's spin loop (the costly part, done once per open).
Bytes agileSpunHash(const AgileEncryption& agile, ByteSpan password);
// The key that encrypts every page, or nothing when the password is wrong.
std::optional<Bytes> agilePageKey(const AgileEncryption& agile, ByteSpan password);

// The per-page IVs of the agile scheme: hash of the keyData salt and the block key.
class AgilePageIvs {
  public:
    explicit AgilePageIvs(const AgileCipher& keyData);
    Bytes iv(const BlockKey& block);

  private:
    std::unique_ptr<Digest> hash_;
    Bytes salt_;
    std::size_t blockSize_;
};

// --- the binary schemes (RC4 CryptoAPI, standard and non-standard AES) ---

// The keys of one binary scheme for one password. The password hash is computed once here;
// each block's key is then a few cheap hashes of it.
class StandardKeys {
  public:
    StandardKeys(const StandardEncryption& info, OfficeScheme scheme, ByteSpan password);

    // The key for one block: RC4 keys of 40 bits come padded to 16 bytes as CryptoAPI uses
    // them; AES keys are keyBits/8 bytes.
    Bytes key(const BlockKey& block);
    // Whether the password opens the file: the verifier, under block 0's key.
    bool verifies(const StandardEncryption& info);
    // Encrypts a verifier for this password: what a writer of a new descriptor stores.
    std::pair<Bytes, Bytes> encryptVerifier(const Bytes& verifier);

    static std::uint32_t spinCount(OfficeScheme scheme) {
        return scheme == OfficeScheme::StandardAes ? 50000 : 0;
    }

  private:
    Bytes cipherVerifier(Bytes verifier, Bytes hash, bool encrypt);

    OfficeScheme scheme_;
    std::uint32_t keyBits_;
    std::unique_ptr<Digest> sha1_;
    Bytes hash_;
};

} // namespace tw::access

#include "engines/access/crypto/OfficeKeys.h"

#include "engines/access/crypto/Rc4.h"
#include "engines/access/file/ByteWriter.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace tw::access {

namespace {

// The constants that tell the agile scheme's three derived keys apart.
constexpr std::array<std::uint8_t, 8> verifierInputBlock = {0xFE, 0xA7, 0xD2, 0x76,
                                                            0x3B, 0x4B, 0x9E, 0x79};
constexpr std::array<std::uint8_t, 8> verifierValueBlock = {0xD7, 0xAA, 0x0F, 0x6D,
                                                            0x30, 0x61, 0x34, 0x4E};
constexpr std::array<std::uint8_t, 8> keyValueBlock = {0x14, 0x6E, 0x0B, 0xE7,
                                                       0xAB, 0xAC, 0xD0, 0xD6};

// Truncates or pads with `pad` to exactly `length` bytes.
Bytes fit(Bytes bytes, std::size_t length, std::uint8_t pad) {
    bytes.resize(length, pad);
    return bytes;
}

bool sameBytes(ByteSpan a, ByteSpan b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::unique_ptr<Digest> digestFor(const AgileCipher& cipher) {
    auto digest = Digest::named(cipher.hashAlgorithm.toLatin1().constData());
    if (!digest)
        throw engine::EngineError(
            engine::ErrorNumber::NotSupported,
            QStringLiteral("The database is encrypted with the hash %1, which this "
                           "program cannot open.")
                .arg(cipher.hashAlgorithm));
    if (digest->size() != std::size_t(cipher.hashSize))
        throwCorrupt(QStringLiteral("its encryption descriptor gives a wrong hash size"));
    return digest;
}

std::unique_ptr<BlockCipher> aesCipher(int keyBits, const char* mode) {
    const QByteArray name = QByteArrayLiteral("AES-") + QByteArray::number(keyBits) + '-' + mode;
    auto cipher = BlockCipher::named(name.constData());
    if (!cipher)
        throw std::runtime_error("OpenSSL has no " + name.toStdString());
    return cipher;
}

Bytes decrypted(BlockCipher& cipher, ByteSpan key, ByteSpan iv, const Bytes& data) {
    if (data.empty() || data.size() % cipher.blockSize() != 0)
        throwCorrupt(QStringLiteral("its encryption descriptor holds a value of a wrong size"));
    Bytes out = data;
    cipher.decrypt(key, iv, out);
    return out;
}

} // namespace

Bytes officePasswordBytes(const QString& password) {
    Bytes bytes(std::size_t(password.size()) * 2);
    const ByteWriter out(bytes);
    for (qsizetype k = 0; k < password.size(); ++k)
        out.u16(2 * std::size_t(k), password[k].unicode());
    return bytes;
}

BlockKey blockKey(std::uint32_t encodingKey, std::uint32_t pageNumber) {
    BlockKey key{};
    ByteWriter(key).u32(0, encodingKey ^ pageNumber);
    return key;
}

// --- agile ---

Bytes agileSpunHash(const AgileEncryption& agile, ByteSpan password) {
    auto hash = digestFor(agile.encryptor);
    Bytes h = hash->hash({agile.encryptor.salt, password});
    hash->iterate(h, agile.spinCount);
    return h;
}

std::optional<Bytes> agilePageKey(const AgileEncryption& agile, ByteSpan password) {
    const AgileCipher& e = agile.encryptor;
    auto hash = digestFor(e);
    digestFor(agile.keyData); // refuses an unknown page hash before any work
    auto cipher = aesCipher(e.keyBits, "CBC");
    const Bytes h = agileSpunHash(agile, password);
    const auto derivedKey = [&](ByteSpan block) {
        return fit(hash->hash({h, block}), std::size_t(e.keyBits / 8), 0x36);
    };
    const Bytes iv = fit(e.salt, std::size_t(e.blockSize), 0x36);

    const Bytes input =
        decrypted(*cipher, derivedKey(verifierInputBlock), iv, agile.encryptedVerifierHashInput);
    const Bytes value =
        decrypted(*cipher, derivedKey(verifierValueBlock), iv, agile.encryptedVerifierHashValue);
    const Bytes inputHash =
        hash->hash({ByteSpan(input).first(std::min(input.size(), e.salt.size()))});
    if (value.size() < inputHash.size() ||
        !sameBytes(inputHash, ByteSpan(value).first(inputHash.size())))
        return std::nullopt;

    const Bytes key = decrypted(*cipher, derivedKey(keyValueBlock), iv, agile.encryptedKeyValue);
    const auto keyBytes = std::size_t(agile.keyData.keyBits / 8);
    if (key.size() < keyBytes)
        throwCorrupt(QStringLiteral("its encryption descriptor holds a page key too short"));
    return Bytes(key.begin(), key.begin() + std::ptrdiff_t(keyBytes));
}

AgilePageIvs::AgilePageIvs(const AgileCipher& keyData)
    : hash_(digestFor(keyData)), salt_(keyData.salt), blockSize_(std::size_t(keyData.blockSize)) {}

Bytes AgilePageIvs::iv(const BlockKey& block) {
    return fit(hash_->hash({salt_, block}), blockSize_, 0x36);
}

// --- the binary schemes ---

StandardKeys::StandardKeys(const StandardEncryption& info, OfficeScheme scheme, ByteSpan password)
    : scheme_(scheme), keyBits_(info.keyBits), sha1_(Digest::named("SHA1")) {
    if (!sha1_)
        throw std::runtime_error("OpenSSL has no SHA1");
    hash_ = sha1_->hash({info.salt, password});
    sha1_->iterate(hash_, spinCount(scheme));
}

Bytes StandardKeys::key(const BlockKey& block) {
    const Bytes f = sha1_->hash({hash_, block});
    if (scheme_ == OfficeScheme::Rc4CryptoApi) {
        Bytes key(f.begin(), f.begin() + keyBits_ / 8);
        // CryptoAPI's 40-bit RC4 keys are used as 128-bit keys with the rest zero.
        if (keyBits_ == 40)
            key.resize(16, 0);
        return key;
    }
    // CryptoAPI's CryptDeriveKey: a key longer than the hash comes from two HMAC-like pads.
    std::array<std::uint8_t, 64> inner;
    std::array<std::uint8_t, 64> outer;
    inner.fill(0x36);
    outer.fill(0x5C);
    for (std::size_t k = 0; k < f.size(); ++k) {
        inner[k] ^= f[k];
        outer[k] ^= f[k];
    }
    Bytes key = sha1_->hash({inner});
    const Bytes second = sha1_->hash({outer});
    key.insert(key.end(), second.begin(), second.end());
    key.resize(keyBits_ / 8);
    return key;
}

Bytes StandardKeys::cipherVerifier(Bytes verifier, Bytes hash, bool encrypt) {
    const Bytes key0 = key(blockKey(0, 0));
    if (scheme_ == OfficeScheme::Rc4CryptoApi) {
        // One keystream runs over the verifier and then its hash.
        Rc4 rc4(key0.data(), key0.size());
        rc4.apply(verifier.data(), verifier.size());
        rc4.apply(hash.data(), hash.size());
    } else {
        auto cipher = aesCipher(int(keyBits_), "ECB");
        if (encrypt) {
            cipher->encrypt(key0, {}, verifier);
            cipher->encrypt(key0, {}, hash);
        } else {
            cipher->decrypt(key0, {}, verifier);
            cipher->decrypt(key0, {}, hash);
        }
    }
    verifier.insert(verifier.end(), hash.begin(), hash.end());
    return verifier;
}

bool StandardKeys::verifies(const StandardEncryption& info) {
    const Bytes plain = cipherVerifier(info.encryptedVerifier, info.encryptedVerifierHash, false);
    const ByteSpan verifier = ByteSpan(plain).first(info.encryptedVerifier.size());
    const Bytes expected = sha1_->hash({verifier});
    const ByteSpan stored = ByteSpan(plain).subspan(verifier.size());
    return stored.size() >= expected.size() && sameBytes(expected, stored.first(expected.size()));
}

std::pair<Bytes, Bytes> StandardKeys::encryptVerifier(const Bytes& verifier) {
    Bytes hash = sha1_->hash({verifier});
    if (scheme_ != OfficeScheme::Rc4CryptoApi)
        hash.resize(32, 0); // AES stores the 20-byte hash padded to whole blocks
    const Bytes both = cipherVerifier(verifier, hash, true);
    return {Bytes(both.begin(), both.begin() + std::ptrdiff_t(verifier.size())),
            Bytes(both.begin() + std::ptrdiff_t(verifier.size()), both.end())};
}

} // namespace tw::access

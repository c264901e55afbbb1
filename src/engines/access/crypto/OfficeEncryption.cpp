/*
 * Builds the page codec of an Office-encrypted ACE file from its descriptor and a password.
 * openOfficeEncryption parses the descriptor, derives the password bytes and returns a codec only
 * when the password unlocks or verifies the key; an empty codec means the password was wrong.
 * There is one codec for each scheme: agile AES-CBC, RC4, and AES-ECB for both standard and
 * non-standard AES. Each codec derives its IV or key for a page from blockKey of the header's
 * encoding key and the page number, and encodes or decodes the page in place.
 */
#include "engines/access/crypto/OfficeEncryption.h"

#include "engines/access/crypto/OfficeKeys.h"
#include "engines/access/crypto/Rc4.h"

namespace tw::access {

namespace {

// Agile: one key for every page, each page CBC-chained from its own IV.
class AgilePageCodec final : public PageCodec {
  public:
    // The cipher name is built from the key size, so 256 bits gives "AES-256-CBC". A missing
    // cipher is a std::runtime_error, not an EngineError.
    AgilePageCodec(const AgileCipher& keyData, Bytes pageKey, std::uint32_t encodingKey)
        : cipher_(BlockCipher::named(
              (QByteArrayLiteral("AES-") + QByteArray::number(keyData.keyBits) + "-CBC")
                  .constData())),
          ivs_(keyData), key_(std::move(pageKey)), encodingKey_(encodingKey) {
        if (!cipher_)
            throw std::runtime_error("OpenSSL has no AES-CBC");
    }

    void decode(std::uint32_t pageNumber, std::span<std::uint8_t> page) override {
        // The key is the same for every page; only the IV changes with the page number.
        cipher_->decrypt(key_, ivs_.iv(blockKey(encodingKey_, pageNumber)), page);
    }
    void encode(std::uint32_t pageNumber, std::span<std::uint8_t> page) override {
        cipher_->encrypt(key_, ivs_.iv(blockKey(encodingKey_, pageNumber)), page);
    }

  private:
    std::unique_ptr<BlockCipher> cipher_;
    AgilePageIvs ivs_;
    Bytes key_;
    std::uint32_t encodingKey_;
};

// RC4 CryptoAPI: a fresh keystream per page, from that page's own key.
class Rc4PageCodec final : public PageCodec {
  public:
    Rc4PageCodec(StandardKeys keys, std::uint32_t encodingKey)
        : keys_(std::move(keys)), encodingKey_(encodingKey) {}

    void decode(std::uint32_t pageNumber, std::span<std::uint8_t> page) override {
        // RC4 XORs the page with a keystream, so decoding and encoding are the same operation.
        apply(pageNumber, page);
    }
    void encode(std::uint32_t pageNumber, std::span<std::uint8_t> page) override {
        apply(pageNumber, page);
    }

  private:
    void apply(std::uint32_t pageNumber, std::span<std::uint8_t> page) {
        const Bytes key = keys_.key(blockKey(encodingKey_, pageNumber));
        // A new Rc4 is built for each call, so every page starts its keystream afresh from its own
        // key.
        Rc4(key.data(), key.size()).apply(page.data(), page.size());
    }

    StandardKeys keys_;
    std::uint32_t encodingKey_;
};

// Standard and non-standard AES: ECB, each page under its own key.
class AesEcbPageCodec final : public PageCodec {
  public:
    AesEcbPageCodec(StandardKeys keys, std::uint32_t keyBits, std::uint32_t encodingKey)
        : keys_(std::move(keys)),
          cipher_(BlockCipher::named(
              (QByteArrayLiteral("AES-") + QByteArray::number(keyBits) + "-ECB").constData())),
          encodingKey_(encodingKey) {
        if (!cipher_)
            throw std::runtime_error("OpenSSL has no AES-ECB");
    }

    void decode(std::uint32_t pageNumber, std::span<std::uint8_t> page) override {
        // ECB uses no IV, so an empty one is passed and the page number goes into the key instead.
        cipher_->decrypt(keys_.key(blockKey(encodingKey_, pageNumber)), {}, page);
    }
    void encode(std::uint32_t pageNumber, std::span<std::uint8_t> page) override {
        cipher_->encrypt(keys_.key(blockKey(encodingKey_, pageNumber)), {}, page);
    }

  private:
    StandardKeys keys_;
    std::unique_ptr<BlockCipher> cipher_;
    std::uint32_t encodingKey_;
};

std::unique_ptr<PageCodec> standardCodec(const StandardEncryption& info, OfficeScheme scheme,
                                         StandardKeys keys, std::uint32_t encodingKey) {
    // Every scheme other than RC4 falls to AES-ECB, which covers both StandardAes and
    // NonStandardAes.
    if (scheme == OfficeScheme::Rc4CryptoApi)
        return std::make_unique<Rc4PageCodec>(std::move(keys), encodingKey);
    return std::make_unique<AesEcbPageCodec>(std::move(keys), info.keyBits, encodingKey);
}

} // namespace

OfficeEncryption openOfficeEncryption(ByteView pageZero, std::uint32_t encodingKey,
                                      const QString& password) {
    // The descriptor is parsed before the password is considered, so an unsupported or malformed
    // descriptor throws whatever password is given.
    const EncryptionInfo info = EncryptionInfo::read(pageZero);
    OfficeEncryption result;
    // Office keeps no more of a password than this, so a longer one is never the one set.
    if (password.size() > maxOfficePasswordLength)
        return result;
    const Bytes secret = officePasswordBytes(password);
    if (info.scheme == OfficeScheme::Agile) {
        auto pageKey = agilePageKey(info.agile, secret);
        if (pageKey)
            result.codec = makeAgilePageCodec(info.agile.keyData, std::move(*pageKey), encodingKey);
        // The refusal is set whether or not the password worked. AccessDatabase throws on a
        // missing codec before it keeps the refusal.
        if (info.agile.hasDataIntegrity)
            result.writeRefusal = QStringLiteral(
                "The database's encryption carries an integrity check that this program cannot "
                "renew, so it does not change the file.");
        return result;
    }
    StandardKeys keys(info.standard, info.scheme, secret);
    // The codec is built only when the derived keys reproduce the verifier hash.
    if (keys.verifies(info.standard))
        result.codec = standardCodec(info.standard, info.scheme, std::move(keys), encodingKey);
    return result;
}

std::unique_ptr<PageCodec> makeAgilePageCodec(const AgileCipher& keyData, Bytes pageKey,
                                              std::uint32_t encodingKey) {
    return std::make_unique<AgilePageCodec>(keyData, std::move(pageKey), encodingKey);
}

std::unique_ptr<PageCodec> makeStandardPageCodec(const StandardEncryption& info,
                                                 OfficeScheme scheme, const QString& password,
                                                 std::uint32_t encodingKey) {
    // Unlike openOfficeEncryption, this builds the codec without checking the password against the
    // verifier.
    return standardCodec(info, scheme, StandardKeys(info, scheme, officePasswordBytes(password)),
                         encodingKey);
}

} // namespace tw::access

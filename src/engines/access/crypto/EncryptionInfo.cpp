/*
 * Parses the EncryptionInfo that an Office-encrypted ACE file keeps in plain text in page zero.
 * EncryptionInfo::read takes a 16-bit length at a fixed offset and reads the version pair that
 * starts the descriptor. That pair routes it either to readStandard, a binary header and verifier,
 * or to readAgile, an XML document. Kinds that are recognised but not opened raise NotSupported
 * through notSupported, and malformed descriptors raise Corrupt through badDescriptor. Both
 * helpers never return, so each check that fails ends the parse at once.
 */
#include "engines/access/crypto/EncryptionInfo.h"

#include <QXmlStreamReader>

namespace tw::access {

namespace {

// The length field is two bytes wide, so the descriptor starts right after it: 0x299 + 2 = 0x29B.
constexpr std::size_t infoLengthOffset = 0x299;
constexpr std::size_t infoOffset = 0x29B;

constexpr std::uint32_t flagCryptoApi = 0x04;
constexpr std::uint32_t flagAes = 0x20;
constexpr std::uint32_t algRc4 = 0x6801;
constexpr std::uint32_t algAes128 = 0x660E;
constexpr std::uint32_t algAes192 = 0x660F;
constexpr std::uint32_t algAes256 = 0x6610;
constexpr std::uint32_t algSha1 = 0x8004;

// Office itself never spins more than this; a larger count is damage, and would hang us.
constexpr std::uint32_t maxSpinCount = 10'000'000;

[[noreturn]] void notSupported(const QString& kind) {
    throw engine::EngineError(
        engine::ErrorNumber::NotSupported,
        QStringLiteral("The database is encrypted with %1, which this program "
                       "cannot open.")
            .arg(kind));
}

[[noreturn]] void badDescriptor(const QString& what) {
    // The message continues "its encryption descriptor", for example "its encryption descriptor
    // has a salt of the wrong size".
    throwCorrupt(QStringLiteral("its encryption descriptor %1").arg(what));
}

// This copies the bytes out, so the result outlives the page buffer that the view points into.
Bytes bytesOf(ByteView view) {
    return Bytes(view.data(), view.data() + view.size());
}

bool isAes(std::uint32_t algorithm) {
    return algorithm == algAes128 || algorithm == algAes192 || algorithm == algAes256;
}

// Any id other than the 128- and 192-bit ones maps to 256. Callers pass only ids that isAes
// accepts.
std::uint32_t aesKeyBits(std::uint32_t algorithm) {
    return algorithm == algAes128 ? 128 : algorithm == algAes192 ? 192 : 256;
}

// Key size 0 means the provider's default: the "base" providers are the 40-bit export ones.
std::uint32_t resolvedKeyBits(std::uint32_t keyBits, std::uint32_t algorithm,
                              const QString& provider) {
    // For AES, a stated size must match the algorithm: 0x660F with 128 bits is refused, and with 0
    // it resolves to 192.
    if (isAes(algorithm)) {
        if (keyBits == 0)
            return aesKeyBits(algorithm);
        if (keyBits != aesKeyBits(algorithm))
            badDescriptor(QStringLiteral("gives an AES key of %1 bits").arg(keyBits));
        return keyBits;
    }
    // For example, an empty provider, or one whose name contains " base " in any case, gives 40
    // bits, and any other provider gives 128.
    if (keyBits == 0)
        return provider.isEmpty() || provider.contains(QLatin1String(" base "), Qt::CaseInsensitive)
                   ? 40
                   : 128;
    // Sizes run from 40 to 512 bits in steps of 8: 56 is kept, while 44 and 520 are Corrupt.
    // Anything past 160 is then NotSupported.
    if (keyBits < 40 || keyBits > 512 || keyBits % 8 != 0)
        badDescriptor(QStringLiteral("gives an RC4 key of %1 bits").arg(keyBits));
    // The key is cut from one SHA-1 hash, which cannot give more.
    if (keyBits > 160)
        notSupported(QStringLiteral("RC4 keys of %1 bits").arg(keyBits));
    return keyBits;
}

// The provider name is UTF-16 starting at byte 32 of the header and ends at a NUL unit or at the
// last whole unit. The test k + 1 < size keeps each two-byte read inside the header.
QString providerName(ByteView header) {
    QString name;
    for (std::size_t k = 32; k + 1 < header.size(); k += 2) {
        const auto unit = static_cast<char16_t>(header.u16(k));
        if (unit == 0)
            break;
        name.append(QChar(unit));
    }
    return name;
}

// The layout is flags at 4, the header size at 8, and the header from 12. Inside the header, the
// algorithm sits at 8, the hash at 12, the key size at 16 and the provider name from 32, so a
// header shorter than 32 bytes is refused.
EncryptionInfo readStandard(ByteView info) {
    EncryptionInfo result;
    StandardEncryption& s = result.standard;
    s.flags = info.u32(4);
    const std::size_t headerSize = info.u32(8);
    if (headerSize < 32 || !info.contains(12, headerSize))
        badDescriptor(QStringLiteral("has a header that does not fit"));
    const ByteView header = info.sub(12, headerSize);
    s.algorithm = header.u32(8);
    const std::uint32_t hashAlgorithm = header.u32(12);
    if ((s.flags & flagCryptoApi) == 0)
        notSupported(QStringLiteral("an unknown kind of Office encryption"));
    // A hash id of 0 is taken to be SHA-1.
    if (hashAlgorithm != 0 && hashAlgorithm != algSha1)
        notSupported(QStringLiteral("a hash other than SHA-1 (0x%1)").arg(hashAlgorithm, 0, 16));

    // The AES flag decides the scheme first. Without it, id 0 is rewritten to the RC4 id so that
    // the key-size rules below treat it as RC4, and an AES id without the flag becomes
    // NonStandardAes.
    if (s.flags & flagAes) {
        if (!isAes(s.algorithm))
            badDescriptor(QStringLiteral("names AES but algorithm 0x%1").arg(s.algorithm, 0, 16));
        result.scheme = OfficeScheme::StandardAes;
    } else if (s.algorithm == algRc4 || s.algorithm == 0) {
        s.algorithm = algRc4;
        result.scheme = OfficeScheme::Rc4CryptoApi;
    } else if (isAes(s.algorithm)) {
        result.scheme = OfficeScheme::NonStandardAes;
    } else {
        notSupported(QStringLiteral("the cipher 0x%1").arg(s.algorithm, 0, 16));
    }
    s.keyBits = resolvedKeyBits(header.u32(16), s.algorithm, providerName(header));

    // The verifier block follows the header directly. It holds a salt size of 16 at +0, the salt
    // at +4, the verifier at +20, the hash size of 20 at +36 and the encrypted hash at +40. With a
    // 32-byte header, the block starts at 44 and the salt at 48.
    const std::size_t verifier = 12 + headerSize;
    if (info.u32(verifier) != 16)
        badDescriptor(QStringLiteral("has a salt that is not 16 bytes"));
    s.salt = bytesOf(info.sub(verifier + 4, 16));
    s.encryptedVerifier = bytesOf(info.sub(verifier + 20, 16));
    s.verifierHashSize = info.u32(verifier + 36);
    if (s.verifierHashSize != 20)
        badDescriptor(QStringLiteral("has a verifier hash of %1 bytes").arg(s.verifierHashSize));
    // A 20-byte SHA-1 hash grows to 32 bytes under AES, whose 16-byte blocks round 20 up to 32.
    // RC4 is a stream cipher and leaves it at 20 bytes.
    const std::size_t hashBytes = result.scheme == OfficeScheme::Rc4CryptoApi ? 20 : 32;
    s.encryptedVerifierHash = bytesOf(info.sub(verifier + 40, hashBytes));
    return result;
}

// --- agile ---

const QString encryptionNamespace =
    QStringLiteral("http://schemas.microsoft.com/office/2006/encryption");
const QString passwordNamespace =
    QStringLiteral("http://schemas.microsoft.com/office/2006/keyEncryptor/password");

int intAttribute(const QXmlStreamAttributes& attributes, const QString& name) {
    bool ok = false;
    // An absent attribute fails toInt, and zero or a negative value is refused as well, so every
    // returned value is at least 1.
    const int value = attributes.value(name).toInt(&ok);
    if (!ok || value <= 0)
        badDescriptor(QStringLiteral("has no valid %1").arg(name));
    return value;
}

Bytes base64Attribute(const QXmlStreamAttributes& attributes, const QString& name) {
    // Any invalid Base64 character aborts the decoding, and an absent or empty attribute is
    // refused in the same way.
    const auto decoded = QByteArray::fromBase64Encoding(attributes.value(name).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        badDescriptor(QStringLiteral("has no valid %1").arg(name));
    const auto* data = reinterpret_cast<const std::uint8_t*>(decoded.decoded.constData());
    return Bytes(data, data + decoded.decoded.size());
}

// The hash algorithm and hash size are only stored here and are not checked against anything.
AgileCipher readCipher(const QXmlStreamAttributes& attributes) {
    AgileCipher cipher;
    cipher.keyBits = intAttribute(attributes, QStringLiteral("keyBits"));
    cipher.blockSize = intAttribute(attributes, QStringLiteral("blockSize"));
    cipher.hashSize = intAttribute(attributes, QStringLiteral("hashSize"));
    cipher.cipherAlgorithm = attributes.value(QStringLiteral("cipherAlgorithm")).toString();
    cipher.cipherChaining = attributes.value(QStringLiteral("cipherChaining")).toString();
    cipher.hashAlgorithm = attributes.value(QStringLiteral("hashAlgorithm")).toString();
    cipher.salt = base64Attribute(attributes, QStringLiteral("saltValue"));
    if (std::size_t(intAttribute(attributes, QStringLiteral("saltSize"))) != cipher.salt.size())
        badDescriptor(QStringLiteral("has a salt of the wrong size"));
    // Every agile Access file seen uses AES in CBC mode; other ciphers would be guesses.
    if (cipher.cipherAlgorithm != QLatin1String("AES") ||
        cipher.cipherChaining != QLatin1String("ChainingModeCBC"))
        notSupported(QStringLiteral("the cipher %1 (%2)")
                         .arg(cipher.cipherAlgorithm, cipher.cipherChaining));
    if (cipher.keyBits != 128 && cipher.keyBits != 192 && cipher.keyBits != 256)
        badDescriptor(QStringLiteral("gives an AES key of %1 bits").arg(cipher.keyBits));
    if (cipher.blockSize != 16)
        badDescriptor(QStringLiteral("gives an AES block of %1 bytes").arg(cipher.blockSize));
    return cipher;
}

void readEncryptedKey(const QXmlStreamAttributes& attributes, AgileEncryption& agile) {
    agile.encryptor = readCipher(attributes);
    agile.spinCount = std::uint32_t(intAttribute(attributes, QStringLiteral("spinCount")));
    // The spin count is already known to be positive, so the cast cannot wrap, and only the upper
    // limit remains to check.
    if (agile.spinCount > maxSpinCount)
        badDescriptor(QStringLiteral("asks for %1 hash rounds").arg(agile.spinCount));
    agile.encryptedVerifierHashInput =
        base64Attribute(attributes, QStringLiteral("encryptedVerifierHashInput"));
    agile.encryptedVerifierHashValue =
        base64Attribute(attributes, QStringLiteral("encryptedVerifierHashValue"));
    agile.encryptedKeyValue = base64Attribute(attributes, QStringLiteral("encryptedKeyValue"));
}

EncryptionInfo readAgile(ByteView info) {
    // After the version pair, an agile descriptor needs the flags word 0x40, and its XML runs from
    // offset 8 to the end.
    if (info.u32(4) != 0x40)
        badDescriptor(QStringLiteral("has unknown agile flags"));
    const ByteView xmlBytes = info.sub(8, info.size() - 8);
    // fromRawData does not copy, which works only because xmlBytes stays alive for as long as the
    // reader is used in this function.
    QXmlStreamReader xml(QByteArray::fromRawData(reinterpret_cast<const char*>(xmlBytes.data()),
                                                 qsizetype(xmlBytes.size())));
    EncryptionInfo result;
    result.scheme = OfficeScheme::Agile;
    AgileEncryption& agile = result.agile;
    bool keyData = false;
    int encryptors = 0;
    int passwordKeys = 0;
    // Only start elements matter, and each is matched by namespace and local name, so prefixes in
    // the XML make no difference.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        const auto ns = xml.namespaceUri();
        if (ns == encryptionNamespace && name == QLatin1String("keyData")) {
            agile.keyData = readCipher(xml.attributes());
            keyData = true;
        } else if (ns == encryptionNamespace && name == QLatin1String("dataIntegrity")) {
            agile.hasDataIntegrity = true;
        } else if (ns == encryptionNamespace && name == QLatin1String("keyEncryptor")) {
            ++encryptors;
            // A keyEncryptor of any other kind stops the parse, even when a password encryptor is
            // present as well.
            if (xml.attributes().value(QStringLiteral("uri")) != passwordNamespace)
                notSupported(QStringLiteral("a certificate or another non-password key"));
        } else if (ns == passwordNamespace && name == QLatin1String("encryptedKey")) {
            // A second encryptedKey would overwrite the first, but the count check below refuses
            // any descriptor that has one.
            readEncryptedKey(xml.attributes(), agile);
            ++passwordKeys;
        }
    }
    if (xml.hasError())
        badDescriptor(QStringLiteral("is not readable XML"));
    // Missing keyData, no password key, two password keys or two encryptors all end here as
    // Corrupt.
    if (!keyData || passwordKeys != 1 || encryptors != 1)
        badDescriptor(QStringLiteral("does not hold exactly one password key"));
    return result;
}

} // namespace

EncryptionInfo EncryptionInfo::read(ByteView pageZero) {
    const std::size_t length = pageZero.u16(infoLengthOffset);
    // At least 12 bytes are needed so that the version, the flags and the standard header size at
    // offset 8 can all be read.
    if (length < 12 || !pageZero.contains(infoOffset, length))
        badDescriptor(QStringLiteral("does not fit in the first page"));
    const ByteView info = pageZero.sub(infoOffset, length);
    const std::uint16_t major = info.u16(0);
    const std::uint16_t minor = info.u16(2);
    // The routing is 4.4 to agile and x.2 with a major of 2, 3 or 4 to standard. 3.3, 4.3 and 1.1
    // are named as unsupported, and any other pair is refused with its numbers.
    if (major == 4 && minor == 4)
        return readAgile(info);
    if ((major == 2 || major == 3 || major == 4) && minor == 2)
        return readStandard(info);
    if ((major == 3 || major == 4) && minor == 3)
        notSupported(QStringLiteral("Office's extensible encryption"));
    if (major == 1 && minor == 1)
        notSupported(QStringLiteral("Office's old RC4 encryption (version 1.1)"));
    notSupported(QStringLiteral("an unknown kind of Office encryption (version %1.%2)")
                     .arg(major)
                     .arg(minor));
}

} // namespace tw::access

#pragma once

#include "engines/access/crypto/OpenSslCrypto.h"
#include "engines/access/file/ByteView.h"

#include <QString>

namespace tw::access {

// The ways an ACE file can be Office-encrypted that we open.
enum class OfficeScheme { Agile, Rc4CryptoApi, StandardAes, NonStandardAes };

// The binary descriptor of the RC4 CryptoAPI and AES (ECB) schemes.
struct StandardEncryption {
    std::uint32_t flags = 0;
    std::uint32_t algorithm = 0; // algId: 0x6801 RC4, 0x660E/0x660F/0x6610 AES-128/192/256
    std::uint32_t keyBits = 0;   // 0 in the file is resolved to the default when read
    Bytes salt;                  // 16 bytes
    Bytes encryptedVerifier;     // 16 bytes
    std::uint32_t verifierHashSize = 0;
    Bytes encryptedVerifierHash; // 20 bytes (RC4) or 32 (AES)
};

// One cipher-and-hash description of the agile XML descriptor.
struct AgileCipher {
    int keyBits = 0;
    int blockSize = 0;
    int hashSize = 0;
    QString cipherAlgorithm;
    QString cipherChaining;
    QString hashAlgorithm;
    Bytes salt;
};

struct AgileEncryption {
    AgileCipher keyData;   // how pages are encrypted
    AgileCipher encryptor; // how the page key is wrapped under the password
    std::uint32_t spinCount = 0;
    Bytes encryptedVerifierHashInput;
    Bytes encryptedVerifierHashValue;
    Bytes encryptedKeyValue;
    bool hasDataIntegrity = false; // an HMAC over the file that a writer would have to redo
};

// The EncryptionInfo that page 0 of an encrypted ACE file carries in plain text.
struct EncryptionInfo {
    OfficeScheme scheme = OfficeScheme::Agile;
    StandardEncryption standard; // the RC4 and AES schemes
    AgileEncryption agile;       // the agile scheme

    // Reads it from page 0. Kinds we do not open are NotSupported errors that name them; a
    // descriptor that cannot be read is a Corrupt error.
    static EncryptionInfo read(ByteView pageZero);
};

} // namespace tw::access

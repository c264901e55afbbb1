#pragma once

#include "engines/access/crypto/EncryptionInfo.h"
#include "engines/access/file/ByteView.h"
#include "engines/access/file/PageCodec.h"

#include <QString>

namespace tw::access {

// An ACE file's Office encryption, opened with a password.
struct OfficeEncryption {
    std::unique_ptr<PageCodec> codec; // null: the password is wrong
    // Why pages may not be written back (an integrity block we would have to redo); empty
    // when they may.
    QString writeRefusal;
};

// Reads the descriptor of page 0 and checks the password. The key is derived here, once; the
// codec then only does per-page work. Kinds we do not open are NotSupported errors.
OfficeEncryption openOfficeEncryption(ByteView pageZero, std::uint32_t encodingKey,
                                      const QString& password);

// The page codec of each scheme, from keys already checked (for writers of new files, and
// the tests, which build such files).
std::unique_ptr<PageCodec> makeAgilePageCodec(const AgileCipher& keyData, Bytes pageKey,
                                              std::uint32_t encodingKey);
std::unique_ptr<PageCodec> makeStandardPageCodec(const StandardEncryption& info,
                                                 OfficeScheme scheme, const QString& password,
                                                 std::uint32_t encodingKey);

} // namespace tw::access

#pragma once

#include "engines/access/file/ByteView.h"
#include "engines/access/file/JetFormat.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace tw::access {

class PageFile;

// The 12-byte reference a row holds for a memo or OLE value: its length under two flags, then
// where its bytes are.
namespace longvalue {
inline constexpr std::uint32_t inlineFlag = 0x80000000u;    // the bytes follow in the row
inline constexpr std::uint32_t singleRowFlag = 0x40000000u; // on one long-value row
inline constexpr std::uint32_t lengthMask = 0x3FFFFFFFu;
inline constexpr std::size_t referenceSize = 12;
} // namespace longvalue

// The bytes of a memo or OLE value from the 12-byte reference in its row: inline, on one
// long-value row, or on a chain of them.
QByteArray readLongValue(PageFile& file, const JetFormat& format, ByteView reference);

} // namespace tw::access

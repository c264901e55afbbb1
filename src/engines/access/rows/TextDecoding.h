#pragma once

#include "engines/access/file/ByteView.h"
#include "engines/access/file/JetFormat.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace tw::access {

// Text as Jet 4 and ACE store it: UTF-16LE, or "compressed" (starting FF FE) where runs of
// characters below U+0100 take one byte each.
QString decodeUnicodeText(ByteView bytes);

// The same text as UTF-8, without a QString on the way (the split reads every record's text),
// written to `out`, which has room for utf8Capacity(bytes.size()) bytes; its length, or
// nullopt when the text holds a surrogate: those take decodeUnicodeText and Qt's conversion.
std::optional<std::size_t> unicodeTextToUtf8(ByteView bytes, char* out);
constexpr std::size_t utf8Capacity(std::size_t storedBytes) {
    return 3 * storedBytes; // a byte of compressed text takes two, a UTF-16 unit three
}
// The same for UTF-16LE taken as it is (FF FE at its start is the character U+FEFF).
std::optional<std::size_t> utf16TextToUtf8(ByteView bytes, char* out);

// Compressed text (starting FF FE) as the UTF-16LE it stands for, written to `out`, which has
// room for 2 * bytes.size() bytes; the number of units. A split cuts and stores it so.
std::size_t expandCompressedText(ByteView bytes, std::uint8_t* out);

// How many UTF-16 units Jet 4 text holds, and how many times `separator` occurs in it, left to
// right without overlapping; nullopt when the text holds a surrogate. `separator` must be
// ASCII and its first character must not come again in it (so that a failed match never hides
// the start of another): then the count is the one of cutting the text's UTF-8, without
// converting it.
// `byteOrderMark` says whether U+FEFF is among the units (a piece that begins with it cannot
// be stored).
struct SeparatorCount {
    std::size_t units = 0;
    std::size_t separators = 0;
    bool byteOrderMark = false;
};
std::optional<SeparatorCount> countSeparators(ByteView bytes, std::string_view separator);
bool separatorCountable(std::string_view separator);

// Text of a Jet 3 file, in its Windows code page (1252 unless the header says otherwise;
// an unknown code page reads as 1252).
QString decodeCodePageText(ByteView bytes, std::uint16_t codePage = 1252);

inline QString decodeText(ByteView bytes, const JetFormat& format) {
    return format.jet3 ? decodeCodePageText(bytes, format.codePage) : decodeUnicodeText(bytes);
}

} // namespace tw::access

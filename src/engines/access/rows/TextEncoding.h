#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tw::access {

// Text as Jet 4 and ACE store it uncompressed: UTF-16LE.
std::vector<std::uint8_t> encodeUnicodeText(QStringView text);
void appendUnicodeText(QStringView text, std::vector<std::uint8_t>& out);
// The same from UTF-8, without a QString on the way, written to `out`, which has room for
// unicodeCapacity(utf8.size()) bytes; the number of UTF-16 units, or nullopt for bytes that
// are not UTF-8.
std::optional<std::size_t> utf8ToUnicodeText(std::string_view utf8, std::uint8_t* out);
constexpr std::size_t unicodeCapacity(std::size_t utf8Bytes) {
    return 2 * utf8Bytes; // a four-byte character gives two units
}

// Text in a Jet 3 file's Windows code page; nullopt when the code page cannot hold every
// character (it would be stored as "?" and read back changed).
std::optional<std::vector<std::uint8_t>> encodeCodePage(QStringView text, std::uint16_t codePage);
// The same for names, whose characters the caller has checked; unknown ones become "?".
std::vector<std::uint8_t> encodeCodePageText(QStringView text, std::uint16_t codePage);

} // namespace tw::access

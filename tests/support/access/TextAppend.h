#pragma once
// The engine's text conversions, appending to a growing buffer: the tests' way of calling
// them on whole texts.
#include "engines/access/rows/TextDecoding.h"
#include "engines/access/rows/TextEncoding.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::access {

// unicodeTextToUtf8 appended to `utf8`; false (`utf8` as it was) for a surrogate.
inline bool appendUnicodeTextAsUtf8(ByteView bytes, std::string& utf8) {
    const std::size_t base = utf8.size();
    utf8.resize(base + utf8Capacity(bytes.size()));
    const auto length = unicodeTextToUtf8(bytes, utf8.data() + base);
    utf8.resize(base + length.value_or(0));
    return length.has_value();
}

// utf8ToUnicodeText appended to `out`; nullopt (`out` as it was) for bytes that are not UTF-8.
inline std::optional<std::size_t> appendUtf8AsUnicodeText(std::string_view utf8,
                                                          std::vector<std::uint8_t>& out) {
    const std::size_t base = out.size();
    out.resize(base + unicodeCapacity(utf8.size()));
    const auto units = utf8ToUnicodeText(utf8, out.data() + base);
    out.resize(base + 2 * units.value_or(0));
    return units;
}

} // namespace tw::access

#pragma once
// How each character enters an index key in the text sort orders of the test files: its
// weight, a mark, or unknown (refused), with its accent.
#include "engines/access/index/TextIndexKey.h"

#include <array>
#include <cstdint>

namespace tw::access {

// How one character enters a key: by its weight (one or two bytes) in the text part, by a
// mark after it (characters an order passes over but still tells apart), or not at all.
// An accented letter weighs as its base letter and adds its accent after the text.
struct CharCode {
    enum Kind { Unknown, Weighted, Marked } kind = Unknown;
    std::array<std::uint8_t, 2> bytes{}; // the weight, or the mark's code in bytes[0]
    std::uint8_t size = 0;
    std::uint8_t accent = 0; // 0: none

    static CharCode weight(std::uint8_t a) { return {Weighted, {a, 0}, 1, 0}; }
    static CharCode weight(std::uint8_t a, std::uint8_t b) { return {Weighted, {a, b}, 2, 0}; }
    static CharCode mark(std::uint8_t code) { return {Marked, {code, 0}, 1, 0}; }
};

// The code of a Latin-1 character above ASCII (U+0080 to U+00FF) in the legacy General order.
CharCode legacyLatin1(char16_t c);

// The code of `c` in `order`; Unknown for a character that no key Access wrote has shown.
CharCode codeOf(TextSortOrder order, char16_t c);

} // namespace tw::access

#include "engines/access/index/TextSortCodes.h"

namespace tw::access {

namespace {

// Latin-1 above the controls in the legacy order. The symbols weigh in two bytes (the
// superscript digits and the ordinal indicators as their plain forms); the letters weigh as
// their base letter with the accent after the text.
namespace accent {
constexpr std::uint8_t none = 0x00, ordinal = 0x03, acute = 0x0E, grave = 0x0F, circumflex = 0x12,
                       diaeresis = 0x13, tilde = 0x19, ring = 0x1A, cedilla = 0x1C, stroke = 0x21,
                       eth = 0x68;
}

struct Latin1Code {
    std::uint8_t first;
    std::uint8_t second; // 0: a one-byte weight
    std::uint8_t accent;
};

constexpr std::array<Latin1Code, 32> legacySymbols = {{
    {0x08, 0x02, 0},
    {0x2B, 0x10, 0},
    {0x34, 0xA6, 0},
    {0x34, 0xA7, 0}, // nbsp ¡ ¢ £
    {0x34, 0xA8, 0},
    {0x34, 0xA9, 0},
    {0x2B, 0x11, 0},
    {0x34, 0xAA, 0}, // ¤ ¥ ¦ §
    {0x2B, 0x12, 0},
    {0x34, 0xAB, 0},
    {0x4A, 0, accent::ordinal}, // ¨ © ª
    {0x33, 0x05, 0},
    {0x34, 0xAC, 0},
    {0, 0, 0}, // « ¬ (soft hyphen)
    {0x34, 0xAD, 0},
    {0x2B, 0x13, 0},
    {0x34, 0xAE, 0},
    {0x33, 0x04, 0}, // ® ¯ ° ±
    {0x3A, 0, 0},
    {0x3C, 0, 0},
    {0x2B, 0x14, 0},
    {0x34, 0xAF, 0}, // ² ³ ´ µ
    {0x34, 0xB0, 0},
    {0x34, 0xB1, 0},
    {0x2B, 0x15, 0},
    {0x38, 0, 0},               // ¶ · ¸ ¹
    {0x64, 0, accent::ordinal}, // º
    {0x33, 0x07, 0},
    {0x37, 0x12, 0},
    {0x37, 0x16, 0},
    {0x37, 0x1A, 0}, // » ¼ ½ ¾
    {0x2B, 0x16, 0}, // ¿
}};

// U+00C0 to U+00DF; the lower case half from U+00E0 is the same but for ÷ and ÿ.
constexpr std::array<Latin1Code, 32> legacyLetters = {{
    {0x4A, 0, accent::grave},
    {0x4A, 0, accent::acute}, // À Á
    {0x4A, 0, accent::circumflex},
    {0x4A, 0, accent::tilde}, // Â Ã
    {0x4A, 0, accent::diaeresis},
    {0x4A, 0, accent::ring}, // Ä Å
    {0x4A, 0x51, 0},
    {0x4D, 0, accent::cedilla}, // Æ (as "ae") Ç
    {0x51, 0, accent::grave},
    {0x51, 0, accent::acute}, // È É
    {0x51, 0, accent::circumflex},
    {0x51, 0, accent::diaeresis}, // Ê Ë
    {0x59, 0, accent::grave},
    {0x59, 0, accent::acute}, // Ì Í
    {0x59, 0, accent::circumflex},
    {0x59, 0, accent::diaeresis}, // Î Ï
    {0x4F, 0, accent::eth},
    {0x62, 0, accent::tilde}, // Ð Ñ
    {0x64, 0, accent::grave},
    {0x64, 0, accent::acute}, // Ò Ó
    {0x64, 0, accent::circumflex},
    {0x64, 0, accent::tilde}, // Ô Õ
    {0x64, 0, accent::diaeresis},
    {0x33, 0x09, 0}, // Ö ×
    {0x64, 0, accent::stroke},
    {0x6F, 0, accent::grave}, // Ø Ù
    {0x6F, 0, accent::acute},
    {0x6F, 0, accent::circumflex}, // Ú Û
    {0x6F, 0, accent::diaeresis},
    {0x76, 0, accent::acute}, // Ü Ý
    {0x6D, 0x57, 0},
    {0x6B, 0x6B, 0}, // Þ (as "th") ß (as "ss")
}};

} // namespace

CharCode legacyLatin1(char16_t c) {
    if (c < 0xA0) // the second block of control characters, marks in order after DEL's
        return CharCode::mark(std::uint8_t(0x1E + (c - 0x80)));
    if (c == 0xAD)
        return CharCode::mark(0x83); // the soft hyphen, a mark like the hyphen
    Latin1Code code =
        c < 0xC0 ? legacySymbols[std::size_t(c - 0xA0)] : legacyLetters[std::size_t(c - 0xC0) % 32];
    if (c == 0xF7)
        code = {0x33, 0x0A, 0}; // ÷
    if (c == 0xFF)
        code = {0x76, 0, accent::diaeresis}; // ÿ
    CharCode out =
        code.second == 0 ? CharCode::weight(code.first) : CharCode::weight(code.first, code.second);
    out.accent = code.accent;
    return out;
}

} // namespace tw::access

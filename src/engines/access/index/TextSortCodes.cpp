#include "engines/access/index/TextSortCodes.h"

#include <QString>

namespace tw::access {

namespace {

using AsciiCodes = std::array<CharCode, 128>;

// Letters weigh the same in either case in all three orders; nothing records the case.
void setLetters(AsciiCodes& codes, const std::array<CharCode, 26>& letters) {
    for (std::size_t i = 0; i < 26; ++i)
        codes['A' + i] = codes['a' + i] = letters[i];
}

// The control characters are marks in both General orders, numbered in code point order
// with tab to carriage return left out (those weigh).
void setControlMarks(AsciiCodes& codes) {
    for (std::uint8_t c = 0x01; c <= 0x08; ++c)
        codes[c] = CharCode::mark(std::uint8_t(c + 0x02));
    for (std::uint8_t c = 0x0E; c <= 0x1F; ++c)
        codes[c] = CharCode::mark(std::uint8_t(c - 0x03));
    codes[0x7F] = CharCode::mark(0x1D);
    codes['\''] = CharCode::mark(0x80);
    codes['-'] = CharCode::mark(0x82);
}

struct Punctuation {
    char character;
    std::uint8_t first;
    std::uint8_t second; // 0: a one-byte weight
};

void setPunctuation(AsciiCodes& codes, std::initializer_list<Punctuation> list) {
    for (const Punctuation& p : list)
        codes[std::size_t(p.character)] =
            p.second == 0 ? CharCode::weight(p.first) : CharCode::weight(p.first, p.second);
}

// Jet 4 and ACE 12 weigh most characters in one byte; letters and digits leave room between
// them for the accented forms.
AsciiCodes legacyCodes() {
    AsciiCodes codes;
    const std::uint8_t letters[26] = {0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59,
                                      0x5B, 0x5C, 0x5E, 0x60, 0x62, 0x64, 0x66, 0x68, 0x69,
                                      0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78};
    std::array<CharCode, 26> weighed;
    for (std::size_t i = 0; i < 26; ++i)
        weighed[i] = CharCode::weight(letters[i]);
    setLetters(codes, weighed);
    for (std::uint8_t d = 0; d < 10; ++d)
        codes['0' + d] = CharCode::weight(std::uint8_t(0x36 + 2 * d));
    for (std::uint8_t c = '\t'; c <= '\r'; ++c)
        codes[c] = CharCode::weight(0x08, std::uint8_t(c - '\t' + 0x03));
    setControlMarks(codes);
    setPunctuation(codes,
                   {{' ', 0x07, 0},    {'!', 0x09, 0},    {'"', 0x0A, 0},    {'#', 0x0C, 0},
                    {'$', 0x0E, 0},    {'%', 0x10, 0},    {'&', 0x12, 0},    {'(', 0x14, 0},
                    {')', 0x16, 0},    {'*', 0x18, 0},    {'+', 0x2C, 0},    {',', 0x1A, 0},
                    {'.', 0x1C, 0},    {'/', 0x1E, 0},    {':', 0x20, 0},    {';', 0x22, 0},
                    {'<', 0x2E, 0},    {'=', 0x30, 0},    {'>', 0x32, 0},    {'?', 0x24, 0},
                    {'@', 0x26, 0},    {'[', 0x27, 0},    {'\\', 0x29, 0},   {']', 0x2A, 0},
                    {'^', 0x2B, 0x02}, {'_', 0x2B, 0x03}, {'`', 0x2B, 0x07}, {'{', 0x2B, 0x09},
                    {'|', 0x2B, 0x0B}, {'}', 0x2B, 0x0D}, {'~', 0x2B, 0x0F}});
    return codes;
}

// ACE 14 and later weigh every character in two bytes: its script (7 punctuation, 8 symbols,
// 13 digits, 14 Latin letters), then its place in it.
AsciiCodes generalCodes() {
    AsciiCodes codes;
    const std::uint8_t letters[26] = {0x02, 0x09, 0x0A, 0x1A, 0x21, 0x23, 0x25, 0x2C, 0x32,
                                      0x35, 0x36, 0x48, 0x51, 0x70, 0x7C, 0x7E, 0x89, 0x8A,
                                      0x91, 0x99, 0x9F, 0xA2, 0xA4, 0xA6, 0xA7, 0xA9};
    std::array<CharCode, 26> weighed;
    for (std::size_t i = 0; i < 26; ++i)
        weighed[i] = CharCode::weight(0x0E, letters[i]);
    setLetters(codes, weighed);
    // Zero stands apart from the other digits, which follow one another.
    codes['0'] = CharCode::weight(0x0D, 0x17);
    for (std::uint8_t d = 1; d < 10; ++d)
        codes['0' + d] = CharCode::weight(0x0D, std::uint8_t(0x18 + d));
    for (std::uint8_t c = '\t'; c <= '\r'; ++c)
        codes[c] = CharCode::weight(0x07, std::uint8_t(c - '\t' + 0x05));
    setControlMarks(codes);
    setPunctuation(codes,
                   {{' ', 0x07, 0x02}, {'!', 0x07, 0x1C}, {'"', 0x07, 0x1D},  {'#', 0x07, 0x1F},
                    {'$', 0x07, 0x21}, {'%', 0x07, 0x23}, {'&', 0x07, 0x25},  {'(', 0x07, 0x27},
                    {')', 0x07, 0x2A}, {'*', 0x07, 0x2D}, {'+', 0x08, 0x03},  {',', 0x07, 0x2F},
                    {'.', 0x07, 0x33}, {'/', 0x07, 0x35}, {':', 0x07, 0x37},  {';', 0x07, 0x3A},
                    {'<', 0x08, 0x0E}, {'=', 0x08, 0x12}, {'>', 0x08, 0x14},  {'?', 0x07, 0x3C},
                    {'@', 0x07, 0x3E}, {'[', 0x07, 0x3F}, {'\\', 0x07, 0x41}, {']', 0x07, 0x42},
                    {'^', 0x07, 0x43}, {'_', 0x07, 0x44}, {'`', 0x07, 0x48},  {'{', 0x07, 0x4A},
                    {'|', 0x07, 0x4C}, {'}', 0x07, 0x4E}, {'~', 0x07, 0x50}});
    return codes;
}

// Jet 3 weighs every character in one byte and has no marks: the control characters all
// weigh as one, punctuation follows the code points run by run.
AsciiCodes general97Codes() {
    AsciiCodes codes;
    const std::uint8_t letters[26] = {0x60, 0x61, 0x62, 0x64, 0x66, 0x67, 0x68, 0x69, 0x6A,
                                      0x6B, 0x6C, 0x6D, 0x6F, 0x70, 0x72, 0x73, 0x74, 0x75,
                                      0x76, 0x77, 0x78, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E};
    std::array<CharCode, 26> weighed;
    for (std::size_t i = 0; i < 26; ++i)
        weighed[i] = CharCode::weight(letters[i]);
    setLetters(codes, weighed);
    for (std::uint8_t d = 0; d < 10; ++d)
        codes['0' + d] = CharCode::weight(std::uint8_t(0x56 + d));
    for (std::uint8_t c = 0x01; c < 0x20; ++c)
        codes[c] = CharCode::weight(c == '\t' ? 0x11 : 0x10);
    codes[0x7F] = CharCode::weight(0x10);
    const auto run = [&codes](char from, char to, std::uint8_t weight) {
        for (char c = from; c <= to; ++c)
            codes[std::size_t(c)] = CharCode::weight(std::uint8_t(weight + (c - from)));
    };
    run(' ', '/', 0x11);
    run(':', '@', 0x21);
    run('[', '`', 0x28);
    run('{', '~', 0x2E);
    return codes;
}

// Jet 3 above ASCII, as its keys in the test files show: the letters of Latin-1 weigh as
// their base letter and add their accent after the text (in half bytes); the symbols weigh
// one by one, most of them in code point order.
namespace accent97 {
constexpr std::uint8_t none = 0, grave = 3, acute = 4, circumflex = 5, diaeresis = 6, tilde = 7,
                       ring = 8, cedilla = 9, caron = 10;
}

struct Letter97 {
    char base; // 0: weighs as `weight`
    std::uint8_t accent;
    std::uint8_t weight;
};

// U+00C0 to U+00DF; the lower case half from U+00E0 is the same but for ÷ and ÿ. The
// ligatures (Æ, ß) weigh in two bytes that no key of ours has been checked against.
constexpr std::array<Letter97, 32> letters97 = {{
    {'A', accent97::grave, 0},
    {'A', accent97::acute, 0},
    {'A', accent97::circumflex, 0},
    {'A', accent97::tilde, 0},
    {'A', accent97::diaeresis, 0},
    {'A', accent97::ring, 0},
    {0, 0, 0},
    {'C', accent97::cedilla, 0},
    {'E', accent97::grave, 0},
    {'E', accent97::acute, 0},
    {'E', accent97::circumflex, 0},
    {'E', accent97::diaeresis, 0},
    {'I', accent97::grave, 0},
    {'I', accent97::acute, 0},
    {'I', accent97::circumflex, 0},
    {'I', accent97::diaeresis, 0},
    {0, 0, 0x65},
    {'N', accent97::tilde, 0},
    {'O', accent97::grave, 0},
    {'O', accent97::acute, 0},
    {'O', accent97::circumflex, 0},
    {'O', accent97::tilde, 0},
    {'O', accent97::diaeresis, 0},
    {0, 0, 0x54},
    {0, 0, 0x81},
    {'U', accent97::grave, 0},
    {'U', accent97::acute, 0},
    {'U', accent97::circumflex, 0},
    {'U', accent97::diaeresis, 0},
    {'Y', accent97::acute, 0},
    {0, 0, 0x7F},
    {0, 0, 0},
}};

// The characters of code page 1252 outside Latin-1, and the undefined bytes of it (read as
// the C1 controls of the same number), with their weight and accent.
struct Special97 {
    char16_t character;
    char base;
    std::uint8_t accent;
    std::uint8_t weight;
};
constexpr std::array<Special97, 30> specials97 = {{
    {0x0081, 0, 0, 0x10},
    {0x008D, 0, 0, 0x10},
    {0x008F, 0, 0, 0x10},
    {0x0090, 0, 0, 0x10},
    {0x009D, 0, 0, 0x10},
    {0x0160, 'S', accent97::caron, 0},
    {0x0161, 'S', accent97::caron, 0},
    {0x0178, 'Y', accent97::diaeresis, 0},
    {0x017D, 0, 0, 0x10},
    {0x017E, 0, 0, 0x10},
    {0x0192, 0, 0, 0x32},
    {0x02C6, 0, 0, 0x36},
    {0x02DC, 0, 0, 0x39},
    {0x2013, 0, 0, 0x1E},
    {0x2014, 0, 0, 0x1E},
    {0x2018, 0, 0, 0x18},
    {0x2019, 0, 0, 0x18},
    {0x201A, 0, 0, 0x18},
    {0x201C, 0, 0, 0x13},
    {0x201D, 0, 0, 0x13},
    {0x201E, 0, 0, 0x13},
    {0x2020, 0, 0, 0x34},
    {0x2021, 0, 0, 0x35},
    {0x2022, 0, 0, 0x38},
    {0x2026, 0, 0, 0x33},
    {0x2030, 0, 0, 0x37},
    {0x2039, 0, 0, 0x18},
    {0x203A, 0, 0, 0x18},
    {0x20AC, 0, 0, 0x10},
    {0x2122, 0, 0, 0x3A},
}};

CharCode general97Above(const AsciiCodes& ascii, char16_t c) {
    const auto make = [&ascii](char base, std::uint8_t accent, std::uint8_t weight) {
        CharCode code = CharCode::weight(base != 0 ? ascii[std::size_t(base)].bytes[0] : weight);
        code.accent = accent;
        return code;
    };
    if (c >= 0xC0 && c <= 0xFF) {
        if (c == 0xF7)
            return CharCode::weight(0x55); // ÷
        if (c == 0xFF)
            return make('Y', accent97::diaeresis, 0); // ÿ
        const Letter97& l = letters97[std::size_t(c - 0xC0) % 32];
        return l.base == 0 && l.weight == 0 ? CharCode{} : make(l.base, l.accent, l.weight);
    }
    if (c == 0xA0)
        return CharCode::weight(0x11); // the no-break space weighs as the space
    if (c > 0xA0 && c < 0xC0) {
        switch (c) {
        case 0xAB: // « and » as the quotation mark
        case 0xBB:
            return CharCode::weight(0x13);
        case 0xAD: // the soft hyphen as the hyphen
            return CharCode::weight(0x1E);
        case 0xB2: // the superscript digits as their digits
        case 0xB3:
            return CharCode::weight(std::uint8_t(0x58 + (c - 0xB2)));
        case 0xB9:
            return CharCode::weight(0x57);
        default:
            break;
        }
        // The rest in code point order, the ones handled above left out.
        std::uint8_t weight = std::uint8_t(0x3B + (c - 0xA1));
        weight = std::uint8_t(weight - (c > 0xAB) - (c > 0xAD) - 2 * (c > 0xB3) - (c > 0xB9) -
                              (c > 0xBB));
        return CharCode::weight(weight);
    }
    for (const Special97& s : specials97)
        if (s.character == c)
            return make(s.base, s.accent, s.weight);
    return {};
}

// The weights above are known for all of ASCII, but only these characters occur in keys of
// the test files in the General order, and Jet 3 keys hold every control character but
// U+001A: the rest is refused until a key that Access wrote shows it.
bool verified(TextSortOrder order, char16_t c) {
    static const QString general =
        QStringLiteral("\x03 -._0123456789ABCDEFGHIJLMNOPQRSTUVXabcdefghijklmnopqrstuvwxy");
    switch (order) {
    case TextSortOrder::General97:
        return c != 0x1A;
    case TextSortOrder::GeneralLegacy:
        return true;
    case TextSortOrder::General:
        return general.contains(QChar(c));
    }
    return false;
}

} // namespace

CharCode codeOf(TextSortOrder order, char16_t c) {
    if (!verified(order, c))
        return {};
    static const AsciiCodes general97 = general97Codes();
    static const AsciiCodes legacy = legacyCodes();
    static const AsciiCodes general = generalCodes();
    if (c >= 0x80 && c <= 0xFF && order == TextSortOrder::GeneralLegacy)
        return legacyLatin1(c);
    if (c >= 0x80)
        return order == TextSortOrder::General97 ? general97Above(general97, c) : CharCode{};
    switch (order) {
    case TextSortOrder::General97:
        return general97[c];
    case TextSortOrder::GeneralLegacy:
        return legacy[c];
    case TextSortOrder::General:
        return general[c];
    }
    return {};
}

} // namespace tw::access

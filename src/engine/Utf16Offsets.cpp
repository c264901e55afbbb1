/*
 * Decodes UTF-8 into UTF-16 while noting, for each UTF-16 unit, the byte where its character
 * starts. decodeOne checks a single sequence strictly; the loop puts U+FFFD for one byte wherever
 * that check fails and goes on.
 */
#include "engine/Utf16Offsets.h"

namespace tw::engine {

namespace {

bool continuation(unsigned char byte) {
    // Continuation bytes have the bit form 10xxxxxx.
    return (byte & 0xC0) == 0x80;
}

// The character that begins at `at` and its length in bytes; length 0 when the bytes there
// are no valid UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
std::pair<char32_t, std::size_t> decodeOne(std::string_view utf8, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    // The lead byte's top bits give the length and its low bits start the code; least is the
    // smallest code that length may carry.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return {0, 0};
    }
    // A sequence cut off by the end of the text is invalid, and nothing past the end is read.
    if (at + length > utf8.size())
        return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        if (!continuation(byte(k)))
            return {0, 0};
        code = (code << 6) | (byte(k) & 0x3F);
    }
    // C0 80 builds the code 0, below least 0x80, so it is refused as overlong.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, 0};
    return {code, length};
}

} // namespace

void decodeWithOffsets(std::string_view utf8, QString& text, std::vector<std::size_t>& offsets) {
    text.clear();
    offsets.clear();
    text.reserve(qsizetype(utf8.size()));
    offsets.reserve(utf8.size() + 1);
    for (std::size_t at = 0; at < utf8.size();) {
        auto [code, length] = decodeOne(utf8, at);
        // Only one byte is skipped, so a valid character right after a broken byte still decodes
        // from its own lead byte.
        if (length == 0) {
            code = 0xFFFD;
            length = 1;
        }
        // A character past U+FFFF takes a surrogate pair, and both units map to its start: a
        // 4-byte character at byte 3 gives offsets 3, 3.
        if (code >= 0x10000) {
            text.append(QChar::highSurrogate(code));
            text.append(QChar::lowSurrogate(code));
            offsets.push_back(at);
            offsets.push_back(at);
        } else {
            text.append(QChar(char16_t(code)));
            offsets.push_back(at);
        }
        at += length;
    }
    // The closing entry lets a match that ends at the last unit map to utf8.size().
    offsets.push_back(utf8.size());
}

} // namespace tw::engine

/*
 * Encodes text into the byte forms the file stores. Jet 4 text becomes UTF-16LE, either from a
 * QString or straight from UTF-8, and the UTF-8 is checked along the way. Jet 3 text goes to a
 * Windows code page through Qt's encoder. That result is kept only when it decodes back to the
 * same string; otherwise callers fall back to ASCII with "?".
 */
#include "engines/access/rows/TextEncoding.h"

#include "engines/access/file/ByteView.h"
#include "engines/access/file/ByteWriter.h"
#include "engines/access/rows/TextDecoding.h"

#include <QStringEncoder>

namespace tw::access {

std::vector<std::uint8_t> encodeUnicodeText(QStringView text) {
    std::vector<std::uint8_t> out;
    appendUnicodeText(text, out);
    return out;
}

// Writes after the bytes already in `out`, leaving them as they are. Each QChar is one UTF-16
// unit, so a surrogate pair is written as its two units.
void appendUnicodeText(QStringView text, std::vector<std::uint8_t>& out) {
    const std::size_t base = out.size();
    out.resize(base + std::size_t(text.size()) * 2);
    const ByteWriter put(out);
    for (qsizetype k = 0; k < text.size(); ++k)
        put.u16(base + 2 * std::size_t(k), text[k].unicode());
}

namespace {

bool isContinuation(std::uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// One character from the UTF-8 at `at` (moved past it); false for anything but the shortest
// form of a scalar value.
bool nextCodePoint(std::string_view utf8, std::size_t& at, std::uint32_t& code) {
    const auto lead = std::uint8_t(utf8[at]);
    std::size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        ++at;
        return true;
    }
    // Lead bytes 0xC0 and 0xC1 are left out because they could only start an overlong two-byte
    // form. Bytes 0x80-0xBF are continuations and cannot lead, and leads from 0xF5 up would pass
    // U+10FFFF; all of these fall to the final else.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return false;
    }
    // Rejects a sequence cut off by the end of the text; the caller guarantees that `at` is inside
    // the string.
    if (utf8.size() - at < length)
        return false;
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = std::uint8_t(utf8[at + k]);
        if (!isContinuation(byte))
            return false;
        code = (code << 6) | (byte & 0x3Fu);
    }
    // Indexed by length. For example, E0 80 80 decodes to 0, which is below 0x800, so that
    // overlong form is refused.
    static constexpr std::uint32_t shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    at += length;
    return true;
}

} // namespace

std::optional<std::size_t> utf8ToUnicodeText(std::string_view utf8, std::uint8_t* out) {
    std::uint8_t* to = out;
    auto put = [&to](std::uint32_t unit) {
        *to++ = std::uint8_t(unit & 0xFF);
        *to++ = std::uint8_t(unit >> 8);
    };
    std::size_t at = 0;
    std::uint32_t code = 0;
    while (at < utf8.size()) {
        // ASCII skips nextCodePoint; `code` is only set for longer sequences.
        if (const auto byte = std::uint8_t(utf8[at]); byte < 0x80) {
            put(byte);
            ++at;
            continue;
        }
        if (!nextCodePoint(utf8, at, code))
            return std::nullopt;
        if (code < 0x10000) {
            put(code);
        } else {
            // A code point above U+FFFF becomes a surrogate pair. For U+1F600, 0xF600 gives high
            // D800+0x3D = D83D and low DC00+0x200 = DE00.
            code -= 0x10000;
            put(0xD800 + (code >> 10));
            put(0xDC00 + (code & 0x3FF));
        }
    }
    // Two bytes were written per unit, so the byte count halved is the unit count.
    return std::size_t(to - out) / 2;
}

std::optional<std::vector<std::uint8_t>> encodeCodePage(QStringView text, std::uint16_t codePage) {
    // Qt names the codec "windows-" plus the number; an unknown number makes the encoder invalid
    // and gives nullopt.
    QStringEncoder encoder(QByteArray("windows-") + QByteArray::number(codePage));
    if (!encoder.isValid())
        return std::nullopt;
    const QByteArray bytes = encoder.encode(text);
    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    // A character the code page lacks comes out as a substitute: it must read back the same.
    const QString back = decodeCodePageText(ByteView(out.data(), out.size()), codePage);
    if (encoder.hasError() || back != text)
        return std::nullopt;
    return out;
}

std::vector<std::uint8_t> encodeCodePageText(QStringView text, std::uint16_t codePage) {
    if (auto bytes = encodeCodePage(text, codePage))
        return *bytes;
    std::vector<std::uint8_t> out;
    for (const QChar c : text)
        out.push_back(c.unicode() < 0x80 ? std::uint8_t(c.unicode()) : std::uint8_t('?'));
    return out;
}

} // namespace tw::access

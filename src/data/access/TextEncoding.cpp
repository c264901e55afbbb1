/*
 * Encodes text into the byte forms stored in Jet files: UTF-16LE for Jet 4 and ACE, and a Windows
 * code page for Jet 3. Code-page output is accepted only if it decodes back to the same text;
 * otherwise encodeCodePageText falls back to ASCII with '?' for everything else.
 */
#include "TextEncoding.h"

#include "ByteView.h"
#include "TextDecoding.h"

#include <QStringEncoder>

namespace tw::data::access {

std::vector<std::uint8_t> encodeUnicodeText(QStringView text) {
    std::vector<std::uint8_t> out;
    appendUnicodeText(text, out);
    return out;
}

void appendUnicodeText(QStringView text, std::vector<std::uint8_t>& out) {
    out.reserve(out.size() + std::size_t(text.size()) * 2);
    for (const QChar c : text) {
        // Low byte first, as little-endian UTF-16 needs: U+00E9 becomes E9 00. A character outside
        // the BMP arrives as two surrogate QChars and is written as two units.
        out.push_back(std::uint8_t(c.unicode() & 0xFF));
        out.push_back(std::uint8_t(c.unicode() >> 8));
    }
}

std::optional<std::vector<std::uint8_t>> encodeCodePage(QStringView text, std::uint16_t codePage) {
    // The code page number picks the codec name, for example 1252 gives "windows-1252". An unknown
    // name makes the codec invalid, and the function returns no bytes.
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

} // namespace tw::data::access

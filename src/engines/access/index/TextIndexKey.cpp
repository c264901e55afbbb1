#include "engines/access/index/TextIndexKey.h"

#include "engines/access/index/TextSortCodes.h"

#include <array>
#include <optional>

namespace tw::access {

namespace {

constexpr std::uint16_t englishUs = 1033;
constexpr std::uint8_t endOfText = 0x01;
constexpr std::uint8_t endOfKey = 0x00;
constexpr std::uint8_t noAccent = 0x02;

QString unknownCharacter(TextSortOrder order, char16_t c) {
    static const char* const names[] = {"General (Access 97)", "General (legacy)", "General"};
    return QStringLiteral("a text character outside those verified for the %1 sort order: U+%2")
        .arg(QLatin1String(names[int(order)]),
             QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

void invert(std::vector<std::uint8_t>& out, std::size_t from) {
    for (std::size_t i = from; i < out.size(); ++i)
        out[i] = std::uint8_t(~out[i]);
}

// Jet 3 writes the accents as half bytes: 0, then for each accent a 2 for every digit or
// letter since the one before (the other characters do not count), then the accent; a
// closing 0, and another to fill the byte. Text without accents ends with one 0x00.
std::vector<std::uint8_t> accents97(const std::vector<std::pair<bool, std::uint8_t>>& chars) {
    std::vector<std::uint8_t> halves = {0};
    std::size_t pending = 0;
    for (const auto& [counts, accent] : chars) {
        if (accent != 0) {
            halves.insert(halves.end(), pending, noAccent);
            halves.push_back(accent);
            pending = 0;
        } else if (counts) {
            ++pending;
        }
    }
    if (halves.size() == 1)
        return {endOfKey};
    halves.push_back(0);
    if (halves.size() % 2 != 0)
        halves.push_back(0);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < halves.size(); i += 2)
        bytes.push_back(std::uint8_t(halves[i] << 4 | halves[i + 1]));
    return bytes;
}

QString appendGeneral97(const QString& text, bool ascending, std::vector<std::uint8_t>& out) {
    constexpr std::uint8_t firstDigit = 0x56; // digits and letters weigh from here on
    const std::size_t start = out.size();
    std::vector<std::pair<bool, std::uint8_t>> chars;
    for (const QChar q : text) {
        const CharCode code = codeOf(TextSortOrder::General97, q.unicode());
        if (code.kind != CharCode::Weighted) {
            out.resize(start);
            return unknownCharacter(TextSortOrder::General97, q.unicode());
        }
        out.push_back(code.bytes[0]);
        chars.emplace_back(code.bytes[0] >= firstDigit, code.accent);
    }
    const std::vector<std::uint8_t> tail = accents97(chars);
    out.insert(out.end(), tail.begin(), tail.end());
    if (!ascending)
        invert(out, start);
    return {};
}

// The General orders: the weights, then the end of the text, then (when the text has marks)
// where each mark stood among the weighed characters and which it was.
QString appendGeneral(TextSortOrder order, const QString& text, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    std::vector<std::uint8_t> marks;
    std::vector<std::uint8_t> accents; // one per weighed character, 0x02 for none
    std::size_t weighed = 0;
    for (const QChar q : text) {
        const CharCode code = codeOf(order, q.unicode());
        switch (code.kind) {
        case CharCode::Unknown:
            out.resize(start);
            return unknownCharacter(order, q.unicode());
        case CharCode::Weighted:
            out.insert(out.end(), code.bytes.begin(), code.bytes.begin() + code.size);
            accents.push_back(code.accent == 0 ? noAccent : code.accent);
            ++weighed;
            break;
        case CharCode::Marked: {
            // Where the mark stood: after how many weighed characters, in steps of four.
            const std::size_t position = 0x8000 | (7 + 4 * weighed);
            marks.insert(marks.end(), {std::uint8_t(position >> 8), std::uint8_t(position), 0x06,
                                       code.bytes[0]});
            break;
        }
        }
    }
    out.push_back(endOfText);
    // The accents follow the text up to the last one; none at all leaves nothing.
    while (!accents.empty() && accents.back() <= noAccent)
        accents.pop_back();
    out.insert(out.end(), accents.begin(), accents.end());
    if (!marks.empty()) {
        out.insert(out.end(), {endOfText, endOfText, endOfText});
        out.insert(out.end(), marks.begin(), marks.end());
    }
    out.push_back(endOfKey);
    return {};
}

} // namespace

std::variant<TextSortOrder, QString> textSortOrderOf(const JetFormat& format,
                                                     const ColumnDef& column) {
    const std::uint16_t lcid = std::uint16_t(column.typeInfo & 0xFFFF);
    if (lcid != englishUs)
        return QStringLiteral("text sort order with LCID %1 is not known").arg(lcid);
    if (format.jet3)
        return TextSortOrder::General97;
    const int version = int(column.typeInfo >> 24);
    if (version == 0)
        return TextSortOrder::GeneralLegacy;
    if (version == 1)
        return TextSortOrder::General;
    return QStringLiteral("text sort order version %1 is not known").arg(version);
}

QString appendTextKey(TextSortOrder order, const QString& text, bool ascending,
                      std::vector<std::uint8_t>& out) {
    if (order == TextSortOrder::General97)
        return appendGeneral97(text, ascending, out);
    // No test file has a descending text index in these orders, so how Access ends one is
    // unproven.
    if (!ascending)
        return QStringLiteral("a descending text column in a General order of Jet 4 or ACE");
    return appendGeneral(order, text, out);
}

} // namespace tw::access

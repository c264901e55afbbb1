// How Access makes an index key, column by column, each part sorting as plain bytes do:
//
// - Every column starts with a flag byte: 0x7F for a value, 0x00 for Null (which then stands
//   alone, so Null sorts first). A descending column inverts every byte of its part, flag
//   included (0x80 for a value, 0xFF for Null), so that byte order runs backwards.
// - Byte: the byte itself.
// - Integer, Long, AutoNumber, a complex column's id, Large Number and Money (its count of
//   ten-thousandths): big-endian two's complement with the sign bit flipped, so that
//   negative numbers come first.
// - Single, Double and Date/Time (its days since 1899-12-30 as a double): the IEEE bytes
//   big-endian; a positive number gets its sign bit set, a negative one has all its bytes
//   inverted, so that the more negative sorts first. Negative zero and NaN are refused: no
//   test file shows where Access puts them.
// - Yes/No: never Null; the flag, then 0x00 for Yes and 0xFF for No (Yes, being -1, first).
// - GUID and Binary: the bytes (a GUID in the order of its text form) in groups of eight,
//   each followed by a length byte: 9 after a full group with more to come, else the count
//   of bytes in the last group, which is padded with zeros. A descending column inverts the
//   data and the last length byte but leaves the 9s as they are.
// - Text (TextIndexKey.cpp), by the column's sort order; case is never told apart:
//   - Jet 3 (General of Access 97): one weight byte per character (every control character
//     weighs alike; accented letters as their base letter); then, if any letter has an
//     accent, half bytes: 0, for each accent a 2 per digit or letter since the last accent
//     and the accent's code, 0, padded with 0 to a byte; else 0x00. Descending inverts it all.
//   - Jet 4 and ACE 12 (General legacy): one or two weight bytes per character, 0x01; then,
//     for accented letters (which weigh as their base letter), one accent byte per weighed
//     character up to the last accent (0x02 where there is none); then, if the text has
//     apostrophes, hyphens or control characters (which do not weigh), 01 01 01 and for each
//     one 0x8000 + 7 + 4n big-endian in two bytes (n: the weighed characters before it), 06
//     and its code; then 0x00.
//   - ACE 14 and later (General): the same frame with two-byte weights (script, place).
//   Only characters seen in keys that Access wrote are taken (ASCII and Latin-1 in Jet 3,
//   with the rest of code page 1252 but for its ligatures, and in the legacy order; most of
//   ASCII in the General order); descending text in the two General orders is refused, as no
//   test file has it.
// - Memo, Decimal, the extended Date/Time and the other types are refused.
#include "engines/access/index/IndexKey.h"

#include "engines/access/index/TextIndexKey.h"

#include <QUuid>
#include <bit>
#include <cmath>
#include <limits>

namespace tw::access {

namespace {

constexpr std::uint8_t valueFlag = 0x7F;
constexpr std::uint8_t nullFlag = 0x00;
constexpr std::uint8_t yes = 0x00;
constexpr std::uint8_t no = 0xFF;
constexpr qsizetype binaryGroup = 8;
constexpr std::uint8_t moreGroups = 9;

using Bytes = std::vector<std::uint8_t>;

void appendBigEndian(Bytes& out, std::uint64_t bits, std::size_t width) {
    for (std::size_t i = width; i-- > 0;)
        out.push_back(std::uint8_t(bits >> (8 * i)));
}

void invertFrom(Bytes& out, std::size_t from) {
    for (std::size_t i = from; i < out.size(); ++i)
        out[i] = std::uint8_t(~out[i]);
}

QString typeName(std::uint8_t type) {
    return QStringLiteral("0x%1").arg(int(type), 2, 16, QLatin1Char('0'));
}

// Whole numbers as the decoder gives them (int), within the width of the column's type.
std::optional<qint64> wholeNumber(const QVariant& value, qint64 lowest, qint64 highest) {
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (!ok || n < lowest || n > highest)
        return std::nullopt;
    return n;
}

// Money as exact decimal text ("-12.5"), in ten-thousandths.
std::optional<qint64> moneyUnits(const QVariant& value) {
    const QString text = value.toString();
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    if (fraction.size() > 4 || fraction.startsWith(QLatin1Char('-')) ||
        fraction.startsWith(QLatin1Char('+')))
        return std::nullopt;
    fraction = fraction.leftJustified(4, QLatin1Char('0'));
    bool wholeOk = false;
    bool fractionOk = false;
    const qint64 units = whole.toLongLong(&wholeOk);
    const qint64 parts = fraction.toLongLong(&fractionOk);
    const bool negative = whole.startsWith(QLatin1Char('-'));
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 10000 - 1;
    if (!wholeOk || !fractionOk || units > limit || units < -limit)
        return std::nullopt;
    return units * 10000 + (negative ? -parts : parts);
}

class KeyBuilder {
  public:
    KeyBuilder(const JetFormat& format, Bytes& out) : format_(format), out_(out) {}

    // Appends one column's part; the refusal, if any (and `out` as it was).
    QString append(const IndexKeyColumn& c, const QVariant& value) {
        const std::size_t start = out_.size();
        groupMarks_.clear();
        const QString refusal = c.column.type == ColumnType::Boolean ? appendYesNo(value)
                                : value.isNull()                     ? appendNull()
                                : c.column.type == ColumnType::Text
                                    ? appendText(c, value.toString(), c.ascending)
                                    : appendValue(c, value);
        if (!refusal.isEmpty()) {
            out_.resize(start);
            return refusal;
        }
        // Text has inverted its own part, which differs at its end.
        if (!c.ascending && !(c.column.type == ColumnType::Text && !value.isNull())) {
            invertFrom(out_, start);
            for (const std::size_t at : groupMarks_)
                out_[at] = moreGroups;
        }
        return {};
    }

  private:
    QString appendNull() {
        out_.push_back(nullFlag);
        return {};
    }

    QString appendYesNo(const QVariant& value) {
        out_.push_back(valueFlag);
        out_.push_back(value.toBool() ? yes : no);
        return {};
    }

    QString appendValue(const IndexKeyColumn& c, const QVariant& value) {
        const std::uint8_t type = c.column.type;
        switch (type) {
        case ColumnType::Byte:
            return appendInteger(wholeNumber(value, 0, 255), 1, false);
        case ColumnType::Int16:
            return appendInteger(wholeNumber(value, -32768, 32767), 2, true);
        case ColumnType::Int32:
        case ColumnType::Complex:
            return appendInteger(wholeNumber(value, std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max()),
                                 4, true);
        case ColumnType::BigInt:
            return appendInteger(wholeNumber(value, std::numeric_limits<qint64>::min(),
                                             std::numeric_limits<qint64>::max()),
                                 8, true);
        case ColumnType::Currency:
            return appendInteger(moneyUnits(value), 8, true);
        case ColumnType::Float:
            return appendFloating(value.toFloat());
        case ColumnType::Double:
            return appendFloating(value.toDouble());
        case ColumnType::DateTime:
            // A QDateTime keeps whole milliseconds; Access keys the stored double itself.
            if (value.typeId() != QMetaType::Double)
                return QStringLiteral("a Date/Time not given as its stored days");
            return appendFloating(value.toDouble());
        case ColumnType::Guid:
            return appendGuid(value);
        case ColumnType::Binary:
            return appendBinary(value.toByteArray());
        default:
            return QStringLiteral("columns of type %1 are not encoded").arg(typeName(type));
        }
    }

    QString appendInteger(std::optional<qint64> n, std::size_t width, bool signedType) {
        if (!n)
            return QStringLiteral("a number outside its column's type");
        out_.push_back(valueFlag);
        std::uint64_t bits = std::uint64_t(*n);
        if (signedType)
            bits ^= std::uint64_t(1) << (8 * width - 1);
        appendBigEndian(out_, bits, width);
        return {};
    }

    QString appendFloating(float value) {
        if (std::isnan(value) || (value == 0 && std::signbit(value)))
            return QStringLiteral("a Single that is NaN or negative zero");
        appendSignOrdered(std::bit_cast<std::uint32_t>(value), 4);
        return {};
    }

    QString appendFloating(double value) {
        if (std::isnan(value) || (value == 0 && std::signbit(value)))
            return QStringLiteral("a Double or Date/Time that is NaN or negative zero");
        appendSignOrdered(std::bit_cast<std::uint64_t>(value), 8);
        return {};
    }

    void appendSignOrdered(std::uint64_t bits, std::size_t width) {
        const std::uint64_t sign = std::uint64_t(1) << (8 * width - 1);
        const std::uint64_t all = width == 8 ? ~std::uint64_t(0) : (sign << 1) - 1;
        out_.push_back(valueFlag);
        appendBigEndian(out_, (bits & sign) ? (~bits & all) : (bits | sign), width);
    }

    QString appendGuid(const QVariant& value) {
        if (value.typeId() != QMetaType::QUuid)
            return QStringLiteral("a GUID value that is not a QUuid");
        return appendBinary(value.toUuid().toRfc4122());
    }

    // The 9s that follow full groups are kept when a descending part is inverted.
    QString appendBinary(const QByteArray& bytes) {
        out_.push_back(valueFlag);
        for (qsizetype at = 0; at < bytes.size(); at += binaryGroup) {
            const qsizetype length = std::min<qsizetype>(binaryGroup, bytes.size() - at);
            for (qsizetype i = 0; i < binaryGroup; ++i)
                out_.push_back(i < length ? std::uint8_t(bytes[at + i]) : 0);
            const bool more = at + binaryGroup < bytes.size();
            if (more)
                groupMarks_.push_back(out_.size());
            out_.push_back(more ? moreGroups : std::uint8_t(length));
        }
        return {};
    }

    QString appendText(const IndexKeyColumn& c, const QString& text, bool ascending) {
        const auto order = textSortOrderOf(format_, c.column);
        if (const QString* refusal = std::get_if<QString>(&order))
            return *refusal;
        out_.push_back(ascending ? valueFlag : std::uint8_t(~valueFlag));
        return appendTextKey(std::get<TextSortOrder>(order), text, ascending, out_);
    }

    const JetFormat& format_;
    Bytes& out_;
    std::vector<std::size_t> groupMarks_;
};

} // namespace

IndexKey encodeIndexKey(const JetFormat& format, const std::vector<IndexKeyColumn>& columns,
                        const std::vector<QVariant>& values) {
    IndexKey key;
    if (values.size() != columns.size()) {
        key.refusal =
            QStringLiteral("%1 values for %2 index columns").arg(values.size()).arg(columns.size());
        return key;
    }
    KeyBuilder builder(format, key.bytes);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        key.refusal = builder.append(columns[i], values[i]);
        if (!key.refusal.isEmpty()) {
            key.bytes.clear();
            return key;
        }
    }
    return key;
}

} // namespace tw::access

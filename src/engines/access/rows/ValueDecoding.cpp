/*
 * Turns the stored bytes of Access column values into QVariants and maps column types to ADO codes
 * and fixed widths. decodeScalar first checks the width from fixedWidthOf and then chooses a
 * decoding by type. Currency and decimal values go through digitsOf and scaledText, so they come
 * out as exact decimal text instead of a floating value. DateTime doubles go through
 * dateFromAccessDays, and extended dates are parsed from their text form. Every date is built in
 * UTC.
 */
#include "engines/access/rows/ValueDecoding.h"

#include "engine/AdoType.h"

#include <QDateTime>
#include <QUuid>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace tw::access {

namespace {

// Access keeps dates from the year 100 to 9999; anything far outside is damage.
constexpr double maxAccessDays = 3.0e6;
constexpr qint64 msPerDay = 86400000;
constexpr qint64 maxExtendedDays = 3652059; // 9999-12-31

// Puts the point `scale` digits from the right, padding with zeros when there are too few, then
// drops trailing zeros and a bare point. For example, "12345" at scale 2 gives "123.45", "5" at
// scale 3 gives "0.005", and "1200" at scale 2 gives "12". A negative zero prints as "0".
QString scaledText(QString digits, int scale, bool negative) {
    if (scale > 0) {
        if (digits.size() <= scale)
            digits.prepend(QString(scale - digits.size() + 1, QLatin1Char('0')));
        digits.insert(digits.size() - scale, QLatin1Char('.'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        if (digits.endsWith(QLatin1Char('.')))
            digits.chop(1);
    }
    if (negative && digits != QLatin1String("0"))
        digits.prepend(QLatin1Char('-'));
    return digits;
}

// The digits of a 128-bit number held as four 32-bit words, most significant first.
QString digitsOf(std::array<std::uint32_t, 4> words) {
    // Long division by 10 across the four words, carrying the remainder from word to word; each
    // pass prepends one digit. The loop runs at least once, so zero gives "0". For {0,0,0,123} the
    // passes yield 3, then 2, then 1, at which point every quotient is 0 and the loop stops with
    // "123".
    QString digits;
    bool zero = false;
    while (!zero) {
        std::uint64_t remainder = 0;
        zero = true;
        for (std::uint32_t& word : words) {
            const std::uint64_t current = (remainder << 32) | word;
            word = static_cast<std::uint32_t>(current / 10);
            remainder = current % 10;
            if (word != 0)
                zero = false;
        }
        digits.prepend(QChar(char16_t(u'0' + remainder)));
    }
    return digits;
}

QVariant extendedDate(ByteView bytes) {
    // "DDDDDDDDDDDDDDDDDDD:TTTTTTTTTTTTTTTTTTT:7": days since 0001-01-01, then the time of
    // day in units of 100 ns.
    const QByteArray text(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    // Only the first two fields are read; the third and anything after it are ignored.
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() < 2)
        return {};
    bool daysOk = false;
    bool ticksOk = false;
    const qint64 days = parts.at(0).toLongLong(&daysOk);
    const qint64 ticks = parts.at(1).toLongLong(&ticksOk);
    constexpr qint64 ticksPerMs = 10000;
    // Days must be within 0..9999-12-31, and ticks must be below one day (864000000000).
    if (!daysOk || !ticksOk || days < 0 || days > maxExtendedDays || ticks < 0 ||
        ticks >= msPerDay * ticksPerMs)
        return {};
    // Ticks are cut to whole milliseconds, so finer time is lost.
    return QDateTime(QDate(1, 1, 1).addDays(days),
                     QTime::fromMSecsSinceStartOfDay(int(ticks / ticksPerMs)), Qt::UTC);
}

QUuid guidFrom(ByteView bytes) {
    const std::uint8_t* b = bytes.data();
    // The first three GUID fields are read as integers through ByteView, and the last eight are
    // taken byte by byte in stored order.
    return QUuid(bytes.u32(0), bytes.u16(4), bytes.u16(6), b[8], b[9], b[10], b[11], b[12], b[13],
                 b[14], b[15]);
}

} // namespace

int adoTypeOf(const ColumnDef& column) {
    switch (column.type) {
    case ColumnType::Boolean:
        return engine::AdoType::Boolean;
    case ColumnType::Byte:
        return engine::AdoType::UnsignedTinyInt;
    case ColumnType::Int16:
        return engine::AdoType::SmallInt;
    case ColumnType::Int32:
    // Complex columns hold a 32-bit integer, so they report as Integer.
    case ColumnType::Complex:
        return engine::AdoType::Integer;
    case ColumnType::Currency:
        return engine::AdoType::Currency;
    case ColumnType::Float:
        return engine::AdoType::Single;
    case ColumnType::Double:
        return engine::AdoType::Double;
    case ColumnType::DateTime:
    case ColumnType::ExtendedDate:
        return engine::AdoType::Date;
    case ColumnType::Binary:
        // Fixed-length binary is Binary; variable-length binary is VarBinary.
        return column.isFixed() ? engine::AdoType::Binary : engine::AdoType::VarBinary;
    case ColumnType::Text:
        return engine::AdoType::VarWChar;
    case ColumnType::Ole:
        return engine::AdoType::LongVarBinary;
    case ColumnType::Memo:
        return engine::AdoType::LongVarWChar;
    case ColumnType::Guid:
        return engine::AdoType::Guid;
    case ColumnType::Decimal:
        return engine::AdoType::Numeric;
    case ColumnType::BigInt:
        return engine::AdoType::BigInt;
    // Any other type code reports as Variant.
    default:
        return engine::AdoType::Variant;
    }
}

std::size_t fixedWidthOf(std::uint8_t type) {
    switch (type) {
    case ColumnType::Byte:
        return 1;
    case ColumnType::Int16:
        return 2;
    case ColumnType::Int32:
    case ColumnType::Float:
    case ColumnType::Complex:
        return 4;
    case ColumnType::Currency:
    case ColumnType::Double:
    case ColumnType::DateTime:
    case ColumnType::BigInt:
        return 8;
    case ColumnType::Guid:
        return 16;
    case ColumnType::Decimal:
        // A sign byte followed by four 32-bit words.
        return 17;
    case ColumnType::ExtendedDate:
        return 42;
    default:
        return 0;
    }
}

// NaN, infinities and values beyond maxAccessDays give an invalid QDateTime, which decodeScalar
// returns as null.
QDateTime dateFromAccessDays(double value) {
    if (!std::isfinite(value) || std::fabs(value) > maxAccessDays)
        return {};
    // The whole part counts days from 1899-12-30 (negative before it); the fraction is the
    // time of day whatever the sign.
    qint64 days = static_cast<qint64>(std::trunc(value));
    // For example, -1.25 gives days -1 and a fraction of 0.25, so 1899-12-29 06:00. When rounding
    // reaches a full day, for instance a fraction of 0.9999999999, the time wraps to 0 and the day
    // moves one step away from zero.
    auto ms = static_cast<qint64>(std::llround(std::fabs(value - double(days)) * double(msPerDay)));
    if (ms >= msPerDay) {
        ms -= msPerDay;
        days += value < 0 ? -1 : 1;
    }
    return QDateTime(QDate(1899, 12, 30).addDays(days),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

QString decimalText(ByteView bytes, int scale) {
    // The high bit of the first byte is the sign. The word at offset 1 is the most significant, as
    // digitsOf expects.
    const bool negative = (bytes.u8(0) & 0x80) != 0;
    const std::array<std::uint32_t, 4> words = {bytes.u32(1), bytes.u32(5), bytes.u32(9),
                                                bytes.u32(13)};
    return scaledText(digitsOf(words), std::clamp(scale, 0, 38), negative);
}

QString calculatedDecimalText(ByteView bytes) {
    const auto declared = static_cast<std::int16_t>(bytes.u16(0));
    const std::size_t available = bytes.size() - 2;
    // A declared length of 0 or less means all bytes after the length field are used. The length
    // then drops the scale and sign bytes and is rounded down to whole 4-byte pieces, at most 16:
    // a declared 14 gives 12, and 20 gives 16.
    std::size_t length = (declared > 0 ? std::size_t(declared) : available);
    length = length < 2 ? 0 : std::min<std::size_t>((length - 2) / 4 * 4, 16);
    const int scale = bytes.u8(2);
    const bool negative = bytes.u8(3) != 0;
    std::array<std::uint8_t, 16> magnitude{}; // big-endian, right-aligned
    // The magnitude is right-aligned, so shorter values leave leading zero bytes.
    std::uint8_t* piece = magnitude.data() + (16 - length);
    std::memcpy(piece, bytes.sub(4, length).data(), length);
    std::size_t at = 0;
    // When the length is not a multiple of 8 (4 or 12), the first piece is 4 bytes and the rest
    // are 8. Each piece is reversed in place from little-endian to big-endian, and the pieces keep
    // their stored order.
    if (length % 8 != 0) {
        std::reverse(piece, piece + 4);
        at = 4;
    }
    for (; at < length; at += 8)
        std::reverse(piece + at, piece + at + 8);
    // Packs the 16 big-endian bytes into four words, most significant first, for digitsOf.
    std::array<std::uint32_t, 4> words{};
    for (std::size_t w = 0; w < 4; ++w)
        for (std::size_t k = 0; k < 4; ++k)
            words[w] = (words[w] << 8) | magnitude[w * 4 + k];
    return scaledText(digitsOf(words), std::clamp(scale, 0, 38), negative);
}

QString currencyText(qint64 tenThousandths) {
    const bool negative = tenThousandths < 0;
    // Negating the smallest int64 overflows; its magnitude still fits in an unsigned word.
    const std::uint64_t magnitude = negative ? (~static_cast<std::uint64_t>(tenThousandths) + 1)
                                             : static_cast<std::uint64_t>(tenThousandths);
    // Scale 4 places the point: -12345 becomes "-1.2345", and 20000 becomes "2".
    return scaledText(QString::number(magnitude), 4, negative);
}

QVariant decodeScalar(const ColumnDef& column, ByteView bytes) {
    const std::size_t width = fixedWidthOf(column.type);
    // Types whose width is 0 skip this check; only fixed-size types are guarded before their bytes
    // are read.
    if (width != 0 && bytes.size() < width)
        throwCorrupt(QStringLiteral("a value of column '%1' is too short").arg(column.name));
    switch (column.type) {
    case ColumnType::Byte:
        return int(bytes.u8(0));
    case ColumnType::Int16:
        return int(static_cast<std::int16_t>(bytes.u16(0)));
    case ColumnType::Int32:
    case ColumnType::Complex:
        return int(static_cast<std::int32_t>(bytes.u32(0)));
    case ColumnType::BigInt:
        return qint64(static_cast<std::int64_t>(bytes.u64(0)));
    case ColumnType::Currency:
        return currencyText(static_cast<qint64>(bytes.u64(0)));
    case ColumnType::Float:
        return bytes.f32(0);
    case ColumnType::Double:
        return bytes.f64(0);
    case ColumnType::DateTime: {
        const QDateTime date = dateFromAccessDays(bytes.f64(0));
        // A date out of range becomes a null value rather than an invalid QDateTime.
        return date.isValid() ? QVariant(date) : QVariant();
    }
    case ColumnType::ExtendedDate:
        // Only the first 42 bytes are parsed; any later bytes are ignored.
        return extendedDate(bytes.sub(0, width));
    case ColumnType::Guid:
        return guidFrom(bytes);
    case ColumnType::Decimal:
        return decimalText(bytes, column.scale);
    default:
        // Every type not handled above comes back as its raw bytes.
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
}

} // namespace tw::access

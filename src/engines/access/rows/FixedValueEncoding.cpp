/*
 * Turns a Qt value into the little-endian bytes that a fixed-length column stores, checking each
 * value against its column type's range first. Null gives no bytes at all. A value that cannot be
 * converted or does not fit, or a column type without a case here, throws an EngineError with
 * NotSupported instead of returning.
 */
#include "engines/access/rows/FixedValueEncoding.h"

#include "engine/EngineError.h"

#include <QDateTime>
#include <QUuid>

#include <cstring>

namespace tw::access {

namespace {

// Yields exactly sizeof(T) bytes: 1, 2, 4 or 8 here.
template <typename T> std::vector<std::uint8_t> littleEndian(T value) {
    std::vector<std::uint8_t> out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T)); // every supported platform is little-endian
    return out;
}

// Marked noreturn so the range checks below can fall through to the narrowing casts without a
// second branch.
[[noreturn]] void cannotStore(const ColumnDef& column, const QVariant& value) {
    throw engine::EngineError(engine::ErrorNumber::NotSupported,
                              QStringLiteral("The value '%1' cannot be stored in the field '%2'.")
                                  .arg(value.toString(), column.name));
}

// Days since 1899-12-30, the time of day as the fraction.
double accessDate(const QDateTime& when) {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    // Keeps the wall-clock date and time but reads them as UTC, so no time-zone offset enters the
    // count.
    const QDateTime utc(when.date(), when.time(), Qt::UTC);
    const qint64 ms = epoch.msecsTo(utc);
    const qint64 day = 86400000;
    qint64 days = ms / day;
    qint64 rest = ms % day;
    // Division truncates toward zero, so a time before the epoch is moved to the day before with a
    // positive remainder.
    if (rest < 0) {
        --days;
        rest += day;
    }
    const double fraction = double(rest) / double(day);
    // Before the epoch the time of day moves away from zero. For example, 1899-12-29 18:00 gives
    // ms -21600000, so days -1 and rest 64800000, which is fraction 0.75 and a result of -1.75.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

} // namespace

std::vector<std::uint8_t> encodeFixedValue(const ColumnDef& column, const QVariant& value) {
    if (value.isNull())
        return {};
    bool ok = true;
    switch (column.type) {
    case ColumnType::Boolean:
        return {std::uint8_t(value.toBool() ? 1 : 0)};
    case ColumnType::Byte: {
        const int v = value.toInt(&ok);
        if (!ok || v < 0 || v > 255)
            cannotStore(column, value);
        return {std::uint8_t(v)};
    }
    case ColumnType::Int16: {
        const int v = value.toInt(&ok);
        if (!ok || v < -32768 || v > 32767)
            cannotStore(column, value);
        return littleEndian(std::int16_t(v));
    }
    case ColumnType::Int32: {
        const qint64 v = value.toLongLong(&ok);
        // Reading as 64 bits lets an out-of-range value be refused rather than wrapped by the
        // cast.
        if (!ok || v < INT32_MIN || v > INT32_MAX)
            cannotStore(column, value);
        return littleEndian(std::int32_t(v));
    }
    case ColumnType::BigInt: {
        const qint64 v = value.toLongLong(&ok);
        if (!ok)
            cannotStore(column, value);
        return littleEndian(std::int64_t(v));
    }
    case ColumnType::Double: {
        const double v = value.toDouble(&ok);
        if (!ok)
            cannotStore(column, value);
        return littleEndian(v);
    }
    case ColumnType::Float: {
        const double v = value.toDouble(&ok);
        if (!ok)
            cannotStore(column, value);
        // Converted as a double, then narrowed to four bytes.
        return littleEndian(float(v));
    }
    case ColumnType::DateTime: {
        const QDateTime when = value.toDateTime();
        if (!when.isValid())
            cannotStore(column, value);
        return littleEndian(accessDate(when));
    }
    case ColumnType::Guid: {
        // A QUuid is taken as it is; anything else is parsed from its string form, and a string
        // that does not parse gives a null id.
        const QUuid id = value.typeId() == QMetaType::QUuid ? value.toUuid()
                                                            : QUuid::fromString(value.toString());
        if (id.isNull())
            cannotStore(column, value);
        // The first three groups little-endian, the last eight bytes as written.
        std::vector<std::uint8_t> out = littleEndian(id.data1);
        const auto d2 = littleEndian(id.data2);
        const auto d3 = littleEndian(id.data3);
        out.insert(out.end(), d2.begin(), d2.end());
        out.insert(out.end(), d3.begin(), d3.end());
        // 4 + 2 + 2 + 8 bytes make the 16-byte stored value.
        out.insert(out.end(), std::begin(id.data4), std::end(id.data4));
        return out;
    }
    default:
        throw engine::EngineError(
            engine::ErrorNumber::NotSupported,
            QStringLiteral("Adding a value to the field '%1' is not supported yet.")
                .arg(column.name));
    }
}

} // namespace tw::access

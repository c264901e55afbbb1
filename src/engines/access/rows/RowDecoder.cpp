/*
 * Decodes the column values of one stored row. load reads the row's column count, null mask and
 * variable-slot offsets into slots_ and keeps only a view of the row, so it must be called before
 * value or stored, and the row's bytes must stay alive until the next load. value checks the mask
 * bit and finds the stored bytes: fixed columns by offset, variable columns by slot. It then
 * either unwraps a calculated result or decodes by column type. Memo and OLE bytes are fetched
 * through readLongValue from the page file. jet4VariableValue does the same slot lookup for Jet 4
 * rows without building a slot table.
 */
#include "engines/access/rows/RowDecoder.h"

#include "engines/access/file/PageFile.h"
#include "engines/access/rows/LongValue.h"
#include "engines/access/rows/TextDecoding.h"
#include "engines/access/rows/ValueDecoding.h"

#include <array>

namespace tw::access {

namespace {

// Bytes in front of a calculated column's result; anything shorter reads as Null.
constexpr std::size_t calculatedHeader = 20;

// Copies the viewed bytes into an owning QByteArray, so the returned value does not point into the
// page.
QByteArray copyOf(ByteView bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

// Every record of a split passes here twice (counting, then writing): after the first checks,
// every offset read below is known to lie inside the row, so the bytes are read directly.
std::optional<ByteView> jet4VariableValue(ByteView row, const ColumnDef& column) {
    const std::size_t size = row.size();
    row.require(0, 2);
    const std::uint8_t* in = row.data();
    const auto u16At = [in](std::size_t offset) {
        return std::size_t(in[offset] | (in[offset + 1] << 8));
    };
    const std::size_t columnCount = u16At(0);
    // One mask bit per column, rounded up to whole bytes: 10 columns give 2 bytes.
    const std::size_t maskLength = (columnCount + 7) / 8;
    if (maskLength + 2 > size)
        throwCorrupt(QStringLiteral("a row is shorter than its null mask"));
    const std::size_t maskStart = size - maskLength;
    // The slot count is the word just below the mask.
    const std::size_t count = u16At(maskStart - 2);
    // Keeps the lowest offset word, at maskStart - 4 - 2 * count, from falling below the row's
    // start.
    if (maskStart < 4 + 2 * count)
        throwCorrupt(QStringLiteral("a row's variable-length table is too long"));
    // Null when the row's own column count is too small, the mask bit is clear, or the row's slot
    // table stops before this slot.
    if (column.number >= columnCount ||
        !((in[maskStart + column.number / 8] >> (column.number % 8)) & 1) ||
        column.varSlot + std::size_t(1) > count)
        return std::nullopt;
    // Offsets run downward below the count, so slot s starts at the word maskStart - 4 - 2s and
    // ends at the next word down. With maskStart 100 and slot 1, the start is read at 94 and the
    // end at 92.
    const std::size_t start = u16At(maskStart - 4 - 2 * std::size_t(column.varSlot));
    const std::size_t end = u16At(maskStart - 6 - 2 * std::size_t(column.varSlot));
    if (start > end || end > maskStart)
        throwCorrupt(
            QStringLiteral("a value of column '%1' has impossible bounds").arg(column.name));
    return ByteView(in + start, end - start); // lives as long as `row` does
}

// Only references are kept: the file, format and table must outlive the decoder.
RowDecoder::RowDecoder(PageFile& file, const JetFormat& format, const TableDefinition& table)
    : file_(file), format_(format), table_(table) {}

// A row only has a slot table when the table has variable slots.
void RowDecoder::load(ByteView row) {
    row_ = row;
    slots_.read(row, format_, table_.variableSlots != 0);
}

// A set bit means the value is present; columns past the row's own count read as absent.
bool RowDecoder::maskBit(std::uint16_t number) const {
    if (number >= slots_.columnCount)
        return false;
    return (row_.u8(slots_.maskStart + number / 8) >> (number % 8)) & 1;
}

// Fixed columns sit after the column count at their fixedOffset. A type whose fixedWidthOf is 0
// takes its width from column.length.
ByteView RowDecoder::storedBytes(const ColumnDef& column) const {
    if (column.isFixed()) {
        const std::size_t width = fixedWidthOf(column.type);
        const std::size_t start = format_.rowCountSize + column.fixedOffset;
        return row_.sub(start, width != 0 ? width : column.length);
    }
    // The row's slot table lacks this slot, because the row predates the column.
    if (column.varSlot + std::size_t(1) >= slots_.offsets.size())
        return {};
    const std::size_t start = slots_.offsets[column.varSlot];
    const std::size_t end = slots_.offsets[column.varSlot + 1];
    if (start > end || end > slots_.maskStart)
        throwCorrupt(
            QStringLiteral("a value of column '%1' has impossible bounds").arg(column.name));
    return row_.sub(start, end - start);
}

ByteView RowDecoder::stored(const ColumnDef& column) const {
    if (!maskBit(column.number))
        return {};
    return storedBytes(column);
}

// Order matters: a plain Boolean lives only in the mask, so it is answered before the mask is
// taken as Null.
QVariant RowDecoder::value(const ColumnDef& column) const {
    if (column.type == ColumnType::Boolean && !column.isCalculated())
        return maskBit(column.number); // a row older than the column reads as No
    if (!maskBit(column.number))
        return {};
    // Checked here so that an absent slot gives Null rather than decoding an empty view, which for
    // Memo would give an empty string.
    if (!column.isFixed() && column.varSlot + std::size_t(1) >= slots_.offsets.size())
        return {}; // a row written before this variable column existed
    const ByteView bytes = storedBytes(column);
    if (column.isCalculated())
        return calculatedValue(column, bytes);
    return decodeStored(column, bytes);
}

QVariant RowDecoder::calculatedValue(const ColumnDef& column, ByteView stored) const {
    // A calculated value wraps its result: the result's length at 16, its bytes from 20.
    // Memo and OLE results are wrapped inside the long value.
    QByteArray longValue;
    ByteView bytes = stored;
    if (column.type == ColumnType::Memo || column.type == ColumnType::Ole) {
        if (stored.empty())
            return {};
        longValue = readLongValue(file_, format_, stored);
        bytes = ByteView(reinterpret_cast<const std::uint8_t*>(longValue.constData()),
                         std::size_t(longValue.size()));
    }
    if (bytes.size() < calculatedHeader)
        return {};
    // The stated length is clamped to the bytes present: with 28 bytes and a stated length of 12,
    // min(12, 8) gives 8.
    const std::size_t length =
        std::min<std::size_t>(bytes.u32(16), bytes.size() - calculatedHeader);
    if (length == 0)
        return {}; // not calculated yet
    const ByteView result = bytes.sub(calculatedHeader, length);
    switch (column.type) {
    case ColumnType::Boolean:
        return result.u8(0) != 0;
    case ColumnType::Decimal:
        return calculatedDecimalText(result);
    case ColumnType::Memo:
        return decodeText(result, format_);
    case ColumnType::Ole:
        return copyOf(result);
    default:
        break;
    }
    // Results narrower than the type (an Integer holding a yes/no) widen with their sign.
    const std::size_t width = fixedWidthOf(column.type);
    if (width == 0 || length >= width)
        return decodeStored(column, result);
    // Scratch for the widened result. The top byte of the result decides the fill: with a width of
    // 4, a single 0xFF becomes FF FF FF FF, and 0x01 becomes 01 00 00 00.
    std::array<std::uint8_t, 64> widened{};
    std::memcpy(widened.data(), result.data(), length);
    const std::uint8_t fill = (result.data()[length - 1] & 0x80) ? 0xFF : 0x00;
    std::memset(widened.data() + length, fill, width - length);
    return decodeStored(column, ByteView(widened.data(), width));
}

QVariant RowDecoder::decodeStored(const ColumnDef& column, ByteView bytes) const {
    switch (column.type) {
    case ColumnType::Text:
        return decodeText(bytes, format_);
    case ColumnType::Binary:
        return copyOf(bytes);
    case ColumnType::Memo:
    case ColumnType::Ole: {
        // The mask said present, so an empty reference yields an empty string or empty byte array,
        // not Null.
        if (bytes.empty())
            return column.type == ColumnType::Memo ? QVariant(QString()) : QVariant(QByteArray());
        const QByteArray data = readLongValue(file_, format_, bytes);
        if (column.type == ColumnType::Ole)
            return data;
        return decodeText(ByteView(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                   std::size_t(data.size())),
                          format_);
    }
    default:
        // Every other type goes to decodeScalar, using the bytes as stored.
        return decodeScalar(column, bytes);
    }
}

} // namespace tw::access

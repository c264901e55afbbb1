#include "engines/access/table/RecordAppender.h"

#include "engine/EngineError.h"
#include "engines/access/file/ByteWriter.h"
#include "engines/access/index/RecordIndexer.h"
#include "engines/access/rows/FixedValueEncoding.h"
#include "engines/access/rows/RowRewriter.h"
#include "engines/access/rows/ValueDecoding.h"
#include "engines/access/space/DataPage.h"

#include <algorithm>

namespace tw::access {

namespace {

constexpr std::uint8_t autoNumberFlag = 0x04;
constexpr std::uint8_t guidAutoNumberFlag = 0x40;

[[noreturn]] void refuse(const QString& text) {
    throw engine::EngineError(engine::ErrorNumber::NotSupported, text);
}

void checkAppendable(const TableWriter& table) {
    const TableDefinition& definition = table.definition();
    for (const ColumnDef& column : definition.columns)
        if (column.flags & (autoNumberFlag | guidAutoNumberFlag))
            refuse(QStringLiteral("Adding records to '%1' is not supported yet: its field '%2' "
                                  "is an AutoNumber.")
                       .arg(table.name(), column.name));
}

// A row of the table's current layout with the fixed columns' values and no variable-length
// part: the row rewriter then adds the variable-length values as it does to any stored row.
std::vector<std::uint8_t> fixedPartRow(const TableDefinition& definition, const JetFormat& format,
                                       const std::vector<QVariant>& values) {
    std::size_t fixedSize = 0;
    for (const ColumnDef& column : definition.columns)
        if (column.isFixed()) {
            const std::size_t width = fixedWidthOf(column.type);
            fixedSize =
                std::max(fixedSize, column.fixedOffset + (width != 0 ? width : column.length));
        }
    const std::size_t countSize = format.rowCountSize;
    const std::size_t maskStart = countSize + fixedSize;
    std::vector<std::uint8_t> row(maskStart + (std::size_t(definition.maxColumns) + 7) / 8, 0);
    if (format.jet3)
        row[0] = std::uint8_t(definition.maxColumns);
    else
        ByteWriter(row).u16(0, definition.maxColumns);
    const auto setMaskBit = [&](std::size_t number) {
        row[maskStart + number / 8] |= std::uint8_t(1u << (number % 8));
    };
    for (std::size_t c = 0; c < definition.columns.size(); ++c) {
        const ColumnDef& column = definition.columns[c];
        if (!column.isFixed())
            continue;
        const std::vector<std::uint8_t> bytes =
            encodeFixedValue(column, c < values.size() ? values[c] : QVariant());
        if (column.type == ColumnType::Boolean) {
            if (!bytes.empty() && bytes[0] != 0)
                setMaskBit(column.number);
            continue;
        }
        if (bytes.empty())
            continue;
        std::copy_n(bytes.begin(), std::min(bytes.size(), fixedSize - column.fixedOffset),
                    row.begin() + std::ptrdiff_t(countSize + column.fixedOffset));
        setMaskBit(column.number);
    }
    return row;
}

} // namespace

RecordAppender::RecordAppender(TableWriter& table)
    : table_(table), indexes_(table.file(), table.format(), table.definition(), table.name()) {
    checkAppendable(table);
    indexes_.checkAddable();
    table.prepareRecords();
}

void RecordAppender::append(const std::vector<QVariant>& values) {
    const TableDefinition& definition = table_.definition();
    variable_.clear();
    bytes_.clear();
    stored_.resize(definition.columns.size());
    for (std::size_t c = 0; c < definition.columns.size(); ++c) {
        const ColumnDef& column = definition.columns[c];
        const QVariant value = c < values.size() ? values[c] : QVariant();
        if (column.isFixed())
            continue;
        if (column.type != ColumnType::Text && column.type != ColumnType::Binary && !value.isNull())
            refuse(QStringLiteral("Adding a value to the field '%1' is not supported yet.")
                       .arg(column.name));
        variable_.push_back(&column);
        if (value.isNull()) {
            bytes_.push_back({});
        } else if (column.type == ColumnType::Text) {
            stored_[c].clear();
            table_.encodeText(value.toString(), stored_[c], {});
            bytes_.push_back(NewValue::of(stored_[c]));
        } else {
            const QByteArray raw = value.toByteArray();
            stored_[c].assign(raw.begin(), raw.end());
            bytes_.push_back(NewValue::of(stored_[c]));
        }
    }
    const std::vector<std::uint8_t> fixedPart = fixedPartRow(definition, table_.format(), values);
    RowRewriter(definition, table_.format())
        .build(ByteView(fixedPart.data(), fixedPart.size()), false, variable_, bytes_, row_);
    // Every key is made and checked before the record is stored, so a refusal changes nothing.
    indexes_.prepare(ByteView(row_.data(), row_.size()));
    const RowPosition header = table_.appendToLastPage(row_, 0);
    table_.addRecords(1);
    indexes_.add(header, [this](RowPosition map) { return table_.newIndexPage(map); });
}

void appendRecord(TableWriter& table, const std::vector<QVariant>& values) {
    RecordAppender(table).append(values);
}

} // namespace tw::access

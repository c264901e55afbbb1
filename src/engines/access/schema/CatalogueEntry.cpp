/*
 * Adds one object record to the file's catalogue table through its TableWriter. prepare checks
 * that a record can be indexed and encodes the Name and Owner values. It then builds the row in
 * row_ from those values and the fixed fields from fixedPart, and prepares the index entries. add,
 * which uses row_ and the prepared indexer, appends the row, counts it, inserts the entries and
 * flushes the index pages, so prepare must come first. ownerForNewTable copies the Owner bytes of
 * an existing table's record, and accessNow gives the local time as an Access day number.
 */
#include "engines/access/schema/CatalogueEntry.h"

#include "engines/access/file/ByteWriter.h"
#include "engines/access/space/DataPage.h"
#include "engines/access/table/TableWriter.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>
#include <span>

namespace tw::access {

namespace {

bool named(const ColumnDef& column, const char* name) {
    return column.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

void putDouble(std::span<std::uint8_t> at, double value) {
    std::memcpy(at.data(), &value, sizeof value);
}

} // namespace

// The indexer works on the catalogue table's own file, format, definition and name.
CatalogueEntry::CatalogueEntry(TableWriter& catalogue)
    : catalogue_(catalogue),
      indexer_(catalogue.file(), catalogue.format(), catalogue.definition(), catalogue.name()) {}

// The catalogue's fixed-length fields this engine fills; the rest stay Null, as they are in
// the rows Access writes for a local table.
std::vector<std::uint8_t> CatalogueEntry::fixedPart(const CatalogueObject& object,
                                                    double created) const {
    const TableDefinition& definition = catalogue_.definition();
    const JetFormat& format = catalogue_.format();
    std::size_t fixedSize = 0;
    // The fixed area ends where the furthest fixed column ends; Boolean columns are left out of
    // this size.
    for (const ColumnDef& column : definition.columns)
        if (column.isFixed() && column.type != ColumnType::Boolean)
            fixedSize = std::max(fixedSize, std::size_t(column.fixedOffset) + column.length);
    const std::size_t base = format.rowCountSize;
    // The row holds the column count (rowCountSize bytes), the fixed area, then one null-mask bit
    // per column rounded up to bytes; for example, 17 columns need 3 mask bytes.
    std::vector<std::uint8_t> row(base + fixedSize + (std::size_t(definition.maxColumns) + 7) / 8);
    ByteWriter(row).u16(0, definition.maxColumns);
    const auto field = [&](const ColumnDef& column) {
        // Setting a column's bit marks it as present, so only the columns written below are
        // non-null.
        row[base + fixedSize + column.number / 8] |= std::uint8_t(1u << (column.number % 8));
        return std::span<std::uint8_t>(row).subspan(base + column.fixedOffset, column.length);
    };
    for (const ColumnDef& column : definition.columns) {
        if (!column.isFixed())
            continue;
        // Columns are matched by case-insensitive name and by type; a matching name with a
        // different type stays Null.
        if (named(column, "Id") && column.type == ColumnType::Int32)
            ByteWriter(field(column)).u32(0, std::uint32_t(object.id));
        else if (named(column, "ParentId") && column.type == ColumnType::Int32)
            ByteWriter(field(column)).u32(0, std::uint32_t(object.parentId));
        else if (named(column, "Flags") && column.type == ColumnType::Int32)
            ByteWriter(field(column)).u32(0, object.flags);
        else if (named(column, "Type") && column.type == ColumnType::Int16)
            ByteWriter(field(column)).u16(0, std::uint16_t(object.type));
        else if ((named(column, "DateCreate") || named(column, "DateUpdate")) &&
                 column.type == ColumnType::DateTime)
            putDouble(field(column), created);
    }
    return row;
}

void CatalogueEntry::prepare(const CatalogueObject& object, const QByteArray& owner,
                             double created) {
    // Runs before the other steps in prepare, so a refusal stops it there.
    indexer_.checkAddable();
    catalogue_.prepareRecords();
    const TableDefinition& definition = catalogue_.definition();
    std::vector<const ColumnDef*> variable;
    std::vector<NewValue> values;
    std::vector<std::uint8_t> name;
    const std::vector<std::uint8_t> ownerBytes(owner.begin(), owner.end());
    // `values` is filled in step with `variable`, in definition order.
    for (const ColumnDef& column : definition.columns) {
        if (column.isFixed())
            continue;
        variable.push_back(&column);
        if (named(column, "Name") && column.type == ColumnType::Text) {
            // The name is encoded into the local `name` buffer, which lives until build below has
            // run.
            catalogue_.encodeText(object.name, name, {});
            values.push_back(NewValue::of(name));
        } else if (named(column, "Owner") && column.type == ColumnType::Binary &&
                   !owner.isEmpty()) {
            values.push_back(NewValue::of(ownerBytes));
        } else {
            values.push_back({});
        }
    }
    const std::vector<std::uint8_t> fixed = fixedPart(object, created);
    RowRewriter(definition, catalogue_.format())
        .build(ByteView(fixed.data(), fixed.size()), false, variable, values, row_);
    // The index entries come from the finished row bytes, so they match what add will store.
    indexer_.prepare(ByteView(row_.data(), row_.size()));
}

RowPosition CatalogueEntry::add() {
    // The returned header position is what the index entries point at.
    const RowPosition header = catalogue_.appendToLastPage(row_, 0);
    catalogue_.addRecords(1);
    // The indexer asks for new index pages through the catalogue when it needs them.
    indexer_.add(header, [this](RowPosition map) { return catalogue_.newIndexPage(map); });
    indexer_.flush(); // one record: nothing to gain from keeping its pages
    return header;
}

QByteArray ownerForNewTable(PageFile& file, const JetFormat& format,
                            const TableDefinition& catalogue,
                            const std::vector<CatalogueObject>& objects) {
    const ColumnDef* owner = catalogue.column(QStringLiteral("Owner"));
    if (!owner)
        return {};
    // The owner is taken from the first object typed "TABLE", or else from the tables container
    // itself. With neither, or without an Owner column, the result is empty.
    const std::int32_t container = tablesContainerId(objects);
    const CatalogueObject* model = nullptr;
    for (const CatalogueObject& object : objects)
        if (!model && tableTypeOf(object, container) == QLatin1String("TABLE"))
            model = &object;
    for (const CatalogueObject& object : objects)
        if (!model && object.id == container)
            model = &object;
    if (!model)
        return {};
    RowDecoder decoder(file, format, catalogue);
    decoder.load(rowAt(file, format, model->row));
    // Reads the model's stored row and returns its Owner value as bytes.
    return decoder.value(*owner).toByteArray();
}

double accessNow() {
    const QDateTime now = QDateTime::currentDateTime();
    // Local time, not UTC: whole days from 1899-12-30 plus the fraction of the day, so 06:00 on
    // 1900-01-01 gives 2.25.
    const qint64 days = QDate(1899, 12, 30).daysTo(now.date());
    return double(days) + double(now.time().msecsSinceStartOfDay()) / 86'400'000.0;
}

} // namespace tw::access

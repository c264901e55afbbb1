/*
 * Reads the chosen columns of one table's records by their index in the table. The constructor
 * resolves the column list once. locate finds every record's position only on the first call that
 * needs it, and later calls reuse it. read fetches the row at that position, loads it into the
 * decoder and fills one value per chosen column.
 */
#include "engines/access/table/TableReader.h"

#include "engines/access/space/DataPage.h"

namespace tw::access {

namespace {

// The first column whose name matches without regard to case wins. No match throws ColumnNotFound
// with the table name as the caller gave it.
const ColumnDef* findColumn(const TableDefinition& table, const QString& name,
                            const QString& tableName) {
    for (const ColumnDef& column : table.columns)
        if (column.name.compare(name, Qt::CaseInsensitive) == 0)
            return &column;
    throw engine::EngineError(
        engine::ErrorNumber::ColumnNotFound,
        QStringLiteral("The table '%1' has no field '%2'.").arg(tableName, name));
}

} // namespace

TableReader::TableReader(std::shared_ptr<AccessDatabase> db, const QString& table,
                         const QStringList& columns)
    : db_(std::move(db)), table_(db_->table(table)),
      decoder_(db_->pages(), db_->format(), *table_) {
    // An empty list means every column, in the definition's order.
    if (columns.isEmpty()) {
        for (const ColumnDef& column : table_->columns)
            columns_.push_back(&column);
    } else {
        for (const QString& name : columns)
            columns_.push_back(findColumn(*table_, name, table));
    }
}

void TableReader::locate() {
    if (!rows_)
        rows_ = locateRows(db_->pages(), db_->format(), *table_);
}

std::size_t TableReader::rowCount() {
    locate();
    return rows_->size();
}

const RowLocation& TableReader::location(std::size_t index) {
    locate();
    // An index at or past rowCount() throws std::out_of_range from vector::at.
    return rows_->at(index);
}

void TableReader::read(std::size_t index, std::vector<QVariant>& values) {
    decoder_.load(rowAt(db_->pages(), db_->format(), location(index).data));
    // values is resized to the column count, so a longer vector from an earlier call is cut back.
    values.resize(columns_.size());
    for (std::size_t c = 0; c < columns_.size(); ++c)
        values[c] = decoder_.value(*columns_[c]);
}

} // namespace tw::access

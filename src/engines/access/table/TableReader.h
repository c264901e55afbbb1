#pragma once

#include "engines/access/AccessDatabase.h"
#include "engines/access/rows/RowDecoder.h"
#include "engines/access/rows/TableRows.h"

#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace tw::access {

// Reads chosen columns of one table's records by their place in the table. The records'
// positions are found once, so a window deep in the table costs only its own rows.
class TableReader {
  public:
    TableReader(std::shared_ptr<AccessDatabase> db, const QString& table,
                const QStringList& columns);

    const std::vector<const ColumnDef*>& columns() const { return columns_; }
    std::size_t rowCount();
    const RowLocation& location(std::size_t index);
    // Fills values with the chosen columns of record number index.
    void read(std::size_t index, std::vector<QVariant>& values);

  private:
    void locate();

    std::shared_ptr<AccessDatabase> db_;
    std::shared_ptr<const TableDefinition> table_;
    std::vector<const ColumnDef*> columns_;
    std::optional<std::vector<RowLocation>> rows_;
    RowDecoder decoder_;
};

} // namespace tw::access

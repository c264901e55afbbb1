#pragma once

#include "engines/access/index/RecordIndexer.h"
#include "engines/access/table/TableWriter.h"

#include <QVariant>
#include <vector>

namespace tw::access {

// Adds records to the table of a TableWriter: values by column, Null where missing, with an
// entry in every index of the table. One appender serves any number of records, so the
// table's indexes are read once.
class RecordAppender {
  public:
    // Refuses (EngineError, before any change) a table it cannot add to: one with AutoNumber
    // fields, or one on the referencing side of a relationship (the other table is not checked
    // as Access would).
    explicit RecordAppender(TableWriter& table);

    // Refuses (EngineError, before this record changes anything) a value its field cannot
    // hold, a key that cannot be made exactly, one that a unique index already holds, and a
    // Null in a primary key.
    void append(const std::vector<QVariant>& values);

  private:
    TableWriter& table_;
    RecordIndexer indexes_;
    std::vector<const ColumnDef*> variable_;
    std::vector<std::vector<std::uint8_t>> stored_;
    std::vector<NewValue> bytes_;
    std::vector<std::uint8_t> row_;
};

// One record, as RecordAppender adds it.
void appendRecord(TableWriter& table, const std::vector<QVariant>& values);

} // namespace tw::access

#pragma once

#include "engines/access/index/RecordIndexer.h"
#include "engines/access/table/LongValueStore.h"
#include "engines/access/table/TableWriter.h"

#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace tw::access {

// Adds records to the table of a TableWriter: values by column, Null where missing, with an
// entry in every index of the table. One appender serves any number of records, so the
// table's indexes are read once.
class RecordAppender {
  public:
    // Refuses (EngineError, before any change) a table it cannot add to: one on the
    // referencing side of a relationship (the other table is not checked as Access would).
    // `keptIndexPages`: the index pages each index keeps decoded between records.
    explicit RecordAppender(TableWriter& table,
                            std::size_t keptIndexPages = IndexTree::defaultKeptPages);
    // Writes the index pages it kept in memory; the table writer's finish() also asks for them
    // while the appender is open. At most one appender is open on a table writer at a time.
    ~RecordAppender();
    RecordAppender(const RecordAppender&) = delete;
    RecordAppender& operator=(const RecordAppender&) = delete;

    // Refuses (EngineError, before this record changes anything) a value its field cannot
    // hold, a key that cannot be made exactly, one that a unique index already holds, and a
    // Null in a primary key. A Null AutoNumber gets the table's next number (a GUID
    // AutoNumber a new GUID).
    void append(const std::vector<QVariant>& values);

  private:
    std::optional<std::int32_t> fillAutoNumbers(const std::vector<QVariant>& given);
    bool encodeVariable(const std::vector<QVariant>& values);
    void checkTextLength(const ColumnDef& column, const QString& text) const;
    void encodeTextValue(const ColumnDef& column, const QString& text,
                         std::vector<std::uint8_t>& out) const;
    void encodeLongValue(const ColumnDef& column, const QVariant& value,
                         std::vector<std::uint8_t>& out) const;
    void placeLongValues(const std::vector<QVariant>& values);

    TableWriter& table_;
    std::weak_ptr<const void> tableLife_;
    RecordIndexer indexes_;
    LongValueStore longValues_;
    std::optional<RowRewriter> rewriter_;
    const QVariant null_;
    std::vector<const ColumnDef*> variable_;
    std::vector<std::vector<std::uint8_t>> stored_;
    std::vector<std::vector<std::uint8_t>> raw_; // memo and OLE values' own bytes
    std::vector<NewValue> bytes_;
    std::vector<std::uint8_t> row_;
    std::vector<std::size_t> counted_; // AutoNumber columns
    std::vector<std::size_t> guids_;   // GUID AutoNumber columns
    std::vector<QVariant> filled_;
};

// One record, as RecordAppender adds it.
void appendRecord(TableWriter& table, const std::vector<QVariant>& values);

} // namespace tw::access

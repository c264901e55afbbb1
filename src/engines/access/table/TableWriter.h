#pragma once

#include "engines/access/AccessDatabase.h"
#include "engines/access/rows/RowDecoder.h"
#include "engines/access/rows/RowRewriter.h"
#include "engines/access/rows/RowWalker.h"
#include "engines/access/rows/TableRows.h"
#include "engines/access/schema/DefinitionEditor.h"
#include "engines/access/space/RowPosition.h"
#include "engines/access/space/UsageMapEditor.h"

#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tw::access {

// Changes one table of a database opened for writing: its columns, the values of its records
// (found by the row that indexes point at) and new records. Records that grow move to a page
// with room and leave a pointer behind, so no record is renumbered. The definition is written
// by finish(); nothing here makes the change durable (see AccessWriter).
class TableWriter {
  public:
    // `measuring`: the writer only works out what a change would do to the records (see
    // SplitPass), on a file that may be open for reading only; its column changes reach the
    // definition it holds, and nothing else.
    TableWriter(std::shared_ptr<AccessDatabase> db, const QString& table, bool measuring = false);

    const TableDefinition& definition() const { return table_; }
    const QString& name() const { return name_; }

    // Refuses (EngineError, before any change) a column that cannot be dropped: missing, in an
    // index or a relationship, or holding data outside the row (memo, OLE, attachment,
    // multi-value).
    void checkDroppable(const QString& column);
    void dropColumn(const QString& column);
    void addTextColumn(const QString& column);

    // Every record of the table, in physical order (all at once: for small tables and tests).
    std::vector<RowLocation> records();
    // The same one page at a time, for tables of any size.
    RowWalker walkRecords() { return RowWalker(file_, format_, original_); }
    // The value of a column of the record at `at` as the table was before this writer.
    QVariant originalValue(const RowLocation& at, const ColumnDef& column);

    PageFile& file() { return file_; }
    const JetFormat& format() const { return format_; }
    // The definition as it was before this writer: the layout of rows not yet rewritten.
    const TableDefinition& original() const { return original_; }
    // The table's data pages as they were before this writer added any.
    std::vector<std::uint32_t> originalPages();

    // Gets every row ready to be rebuilt in the current layout (see writeText).
    void prepareRecords();
    // The stored record `row` (in the layout of original(), or already rebuilt) in the current
    // layout, with new bytes for some variable-length columns.
    void rebuildRecord(ByteView row, const std::vector<const ColumnDef*>& columns,
                       const std::vector<NewValue>& values, std::vector<std::uint8_t>& out);
    // Stores a record that leaves its page on a page with room and says where; the caller
    // leaves a pointer to it in the record's own row. Page `avoid` (one being laid out again
    // from a copy) is not used.
    RowPosition moveOut(std::span<const std::uint8_t> row, std::uint32_t avoid = 0);
    // Stores a row on the page the table grew by last, else on a new page, and says where.
    // `flags`: the row's flags (DataPage::deletedFlag for a record that moved out; none for a
    // record of its own, which addRecords then counts).
    RowPosition appendToLastPage(std::span<const std::uint8_t> row, std::uint16_t flags);
    // A page appended to the file and marked as taken in the global map, for any structure.
    std::uint32_t allocatePage();
    // Counts `records` rows stored as records of their own into the table's record count.
    void addRecords(std::uint32_t records);
    // The table's AutoNumber counter: the last number handed out, written by finish().
    std::int32_t lastAutoNumber() const { return std::int32_t(editor_.lastAutoNumber()); }
    void setLastAutoNumber(std::int32_t value) { editor_.setLastAutoNumber(std::uint32_t(value)); }
    // A new page for an index of the table, marked as taken and as the index's in the
    // index's page map at `indexMap`.
    std::uint32_t newIndexPage(RowPosition indexMap);
    // Says that a page of the table has room now: records that move go there first, rather
    // than to a new page.
    void offerRoom(std::uint32_t page);
    // Text as a text column stores it; refuses (before any change) what the column or the
    // file's code page cannot hold, naming the record.
    void encodeText(QStringView text, std::vector<std::uint8_t>& out, RowPosition where) const;

    // Writes text into variable-length text columns of one record (others unchanged); a
    // missing value is Null.
    void writeText(RowPosition header, const std::vector<const ColumnDef*>& columns,
                   const std::vector<std::optional<QStringView>>& values);
    // Lays the definition out over its pages again, first writing what an open appender holds
    // back (see holdWrites).
    void finish();
    // An appender that keeps pages in memory gives the writer the way to write them; there is
    // at most one at a time (EngineError for a second).
    void holdWrites(std::function<void()> write);
    void releaseWrites() { heldWrites_ = nullptr; }
    // Expires when this writer is destroyed: an appender may outlive it (an AccessWriter's
    // commit ends the writers of the tables it made) and must not reach back then.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }
    // Writing them failed where no one could be told: finish() refuses, so that the change is
    // never committed without them.
    void failFinish(const QString& why) { finishFailure_ = why; }

  private:
    std::uint32_t newDataPage();
    std::optional<RowPosition> placeInRoomyPage(std::span<const std::uint8_t> row,
                                                std::uint32_t avoid);
    void putRow(RowPosition header, const std::vector<std::uint8_t>& row);
    void rebuildRowsWithoutSlots();
    void reparse();

    std::shared_ptr<AccessDatabase> db_;
    PageFile& file_;
    const JetFormat& format_;
    QString name_;
    TableDefinition original_;
    TableDefinition table_;
    DefinitionEditor editor_;
    UsageMapEditor global_;
    UsageMapEditor owned_;
    UsageMapEditor free_;
    std::optional<RowDecoder> decoder_;
    std::optional<RowRewriter> rewriter_;
    std::uint32_t spillPage_ = 0;
    std::vector<std::uint32_t> roomyPages_; // the last offered is tried first
    bool rowsHaveSlots_ = true;
    bool measuring_ = false;
    std::function<void()> heldWrites_;
    std::shared_ptr<const void> lifetime_ = std::make_shared<int>(0);
    QString finishFailure_;
    std::vector<std::uint8_t> rowScratch_;
    std::vector<std::vector<std::uint8_t>> valueScratch_;
};

} // namespace tw::access

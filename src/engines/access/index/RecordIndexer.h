#pragma once
// Keeps every index of a table in step with a record being added: first the keys are made
// and checked (a refusal leaves the file as it was), then, once the record has its row, each
// key goes into its tree.
#include "engines/access/file/ByteView.h"
#include "engines/access/index/IndexTree.h"
#include "engines/access/index/RealIndexes.h"
#include "engines/access/rows/RowDecoder.h"

#include <functional>
#include <optional>

namespace tw::access {

class RecordIndexer {
  public:
    // Gives a new page for the index whose page map is at the given row.
    using NewPage = std::function<std::uint32_t(RowPosition indexMap)>;

    // `keptPages`: the index pages each index keeps decoded in memory (see IndexTree).
    RecordIndexer(PageFile& file, const JetFormat& format, const TableDefinition& table,
                  QString tableName, std::size_t keptPages = IndexTree::defaultKeptPages);

    bool hasIndexes() const { return !indexes_.empty(); }
    // Refuses (EngineError) a table on the referencing side of a relationship.
    void checkAddable() const;

    // The keys of the record `row` (in the table's layout). Refuses (EngineError) a key that
    // cannot be made exactly, one a unique index already holds, and a primary key with a Null.
    void prepare(ByteView row);
    // Adds the prepared keys, pointing at the record's header row.
    void add(RowPosition header, const NewPage& newPage);
    // Writes the index pages that add() changed and keeps in memory.
    void flush();

  private:
    struct Pending {
        const RealIndex* index;
        std::vector<std::uint8_t> key;
    };

    QVariant keyValue(const ColumnDef& column) const;
    std::optional<Pending> keyFor(const RealIndex& index) const;

    PageFile& file_;
    const JetFormat& format_;
    const TableDefinition& table_;
    QString tableName_;
    std::vector<RealIndex> indexes_;
    RowDecoder decoder_;
    std::vector<Pending> pending_;
    // One per index, in the same order: they keep the pages they read from record to record.
    mutable std::vector<IndexTree> trees_;
};

} // namespace tw::access

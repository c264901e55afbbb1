#pragma once
// An independent reader of Access index pages (0x03 nodes, 0x04 leaves) for tests: it walks
// every real index of a table from its root and holds what it finds against the table's
// records, so that a writer that must leave every index valid can be checked by more than
// "the index pages did not change".
#include "engines/access/AccessDatabase.h"
#include "engines/access/file/JetFormat.h"
#include "engines/access/schema/TableDefinition.h"
#include "engines/access/space/RowPosition.h"

#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace access_index {

using tw::access::ColumnDef;
using tw::access::RowPosition;

struct IndexColumn {
    ColumnDef column;
    bool ascending = true;
};

// A real index as the table definition describes it.
struct RealIndex {
    int number = 0;
    std::vector<IndexColumn> columns;
    std::uint32_t rootPage = 0;
    std::uint8_t flags = 0;

    bool unique() const { return (flags & 0x01) != 0; }
    bool ignoresNulls() const { return (flags & 0x02) != 0; }
};

struct IndexEntry {
    std::vector<std::uint8_t> key; // the entry without its row pointer, prefix restored
    RowPosition row;
};

// The real indexes of a table, in the order of the definition.
std::vector<RealIndex> realIndexes(const tw::access::TableDefinition& table,
                                   const tw::access::JetFormat& format);

// Every leaf entry of one index in leaf order, read from the root down. The tree must be
// sound (pages of the table, node keys matching the last entry below them, the leaf chain
// in the same order as the tree); what is not is named in `problems`.
struct IndexWalk {
    std::vector<IndexEntry> entries;
    std::vector<std::uint32_t> leaves;
    QStringList problems;
};
IndexWalk walkIndex(tw::access::PageFile& file, const tw::access::JetFormat& format,
                    std::uint32_t tablePage, const RealIndex& index);

// A key's leading integer columns (Byte, Integer, Long, Counter) as numbers, Null as an
// empty optional; decoding stops at the first column of any other type.
struct DecodedKey {
    std::vector<std::optional<qint64>> values;
    bool wellFormed = true;
};
DecodedKey decodeIntegerColumns(const std::vector<std::uint8_t>& key,
                                const std::vector<IndexColumn>& columns);

struct TableIndexReport {
    int indexes = 0;
    qint64 entries = 0;
    qint64 integerKeysChecked = 0; // key columns decoded and compared with their record
    QStringList problems;          // empty when every index leads to exactly the table's records
    // Set when the definition's row count differs from the records found. Kept apart because
    // Access itself leaves it stale now and then (system tables mostly); a writer must not.
    QString rowCountProblem;
};

// Walks every real index of the table and compares it with the records our reader finds.
TableIndexReport checkTableIndexes(tw::access::AccessDatabase& db, const QString& table);

} // namespace access_index

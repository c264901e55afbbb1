#pragma once
// The real indexes of a table (the trees on disk that logical indexes share), as its
// definition describes them.
#include "engines/access/index/IndexKey.h"
#include "engines/access/space/RowPosition.h"

#include <vector>

namespace tw::access {

struct RealIndex {
    int number = 0;
    std::vector<IndexKeyColumn> columns;
    RowPosition usageMap; // the pages the index owns
    std::uint32_t rootPage = 0;
    std::uint8_t flags = 0;
    bool primaryKey = false;      // a logical index on it is the table's primary key
    bool referencesTable = false; // ... or the side of a relationship that names another table

    bool unique() const { return (flags & 0x01) != 0; }
    bool ignoresNulls() const { return (flags & 0x02) != 0; }
};

// Refuses (Corrupt) an index that names a column the table lacks.
std::vector<RealIndex> realIndexesOf(const TableDefinition& table, const JetFormat& format);

} // namespace tw::access

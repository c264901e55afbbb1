#pragma once

#include "engines/access/file/JetFormat.h"
#include "engines/access/schema/NewTable.h"
#include "engines/access/space/RowPosition.h"

#include <cstdint>
#include <vector>

namespace tw::access {

// Where the structures of a new table live, decided before its definition is laid out.
struct NewTablePlaces {
    RowPosition ownedPages;
    RowPosition freePages;
    RowPosition keyPages; // the primary key's page map, when it has one
    std::uint32_t keyRoot = 0;
    std::vector<std::pair<RowPosition, RowPosition>> memoPages;      // owned, free; per memo field
    std::vector<std::pair<RowPosition, std::uint32_t>> fieldIndexes; // page map, root; per index
    std::uint32_t defaultSort = 0; // the sort word every column entry carries
};

// The logical definition (TDEF) of an empty Jet 4 / ACE table, header included, as one run of
// bytes that DefinitionEditor lays out over pages. The table is assumed already checked.
std::vector<std::uint8_t> layOutNewTable(const NewTable& table, const NewTablePlaces& places,
                                         const JetFormat& format);

// Memo fields, in field order: each needs a pair of page maps.
std::size_t memoFieldCount(const NewTable& table);

} // namespace tw::access

#pragma once

#include "engines/access/file/JetFormat.h"
#include "engines/access/schema/TableDefinition.h"
#include "engines/access/space/RowPosition.h"

#include <optional>

namespace tw::access {

// The usage maps of the long-value pages of one memo or OLE column: the pages it owns and
// those of them with room.
struct LongValueMaps {
    RowPosition owned;
    RowPosition free;
};

// The maps the definition gives the column numbered `column` (after the index blocks and
// names), or nullopt when it gives none.
std::optional<LongValueMaps> longValueMapsOf(const TableDefinition& table, const JetFormat& format,
                                             std::uint16_t column);

} // namespace tw::access

#pragma once

#include "engines/access/table/TableWriter.h"

#include <QVariant>
#include <vector>

namespace tw::access {

// Appends a record to the table of `table` (not to one with AutoNumber fields): values by
// column, Null where missing, with an entry in every index. Refuses (EngineError, before any
// change) a key that cannot be made exactly or that a unique index already holds. Tests build
// their files with it; the product never adds records.
void appendRecord(TableWriter& table, const std::vector<QVariant>& values);

} // namespace tw::access

#pragma once

#include "engines/access/table/TableWriter.h"

#include <QVariant>
#include <vector>

namespace tw::access {

// Appends a record to the table of `table` (only to a table without indexes or AutoNumber
// fields): values by column, Null where missing. Tests build their files with it; the product
// never adds records.
void appendRecord(TableWriter& table, const std::vector<QVariant>& values);

} // namespace tw::access

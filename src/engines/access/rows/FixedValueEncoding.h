#pragma once

#include "engines/access/schema/TableDefinition.h"

#include <QVariant>
#include <cstdint>
#include <vector>

namespace tw::access {

// The stored bytes of a value of a fixed-length column, for new records: empty for Null;
// booleans give one byte (0 or 1), which the row keeps in its null mask. Types this writer
// does not store yet are refused with a plain message.
std::vector<std::uint8_t> encodeFixedValue(const ColumnDef& column, const QVariant& value);

} // namespace tw::access

#pragma once
// The part of an index key that a text value makes, in the sort orders of the test files.
#include "engines/access/file/JetFormat.h"
#include "engines/access/schema/TableDefinition.h"

#include <QString>
#include <cstdint>
#include <variant>
#include <vector>

namespace tw::access {

enum class TextSortOrder {
    General97,     // Jet 3
    GeneralLegacy, // Jet 4 and ACE 12: LCID 1033, sort version 0
    General,       // ACE 14 and later: LCID 1033, sort version 1
};

// The sort order of a text column, or the reason it is not one we can encode.
std::variant<TextSortOrder, QString> textSortOrderOf(const JetFormat& format,
                                                     const ColumnDef& column);

// Appends what follows the flag byte for non-Null text; returns the refusal (and leaves `out`
// as it was) when a character is outside what we know of the sort order, or the column is
// descending in an order whose descending keys no test file shows.
QString appendTextKey(TextSortOrder order, const QString& text, bool ascending,
                      std::vector<std::uint8_t>& out);

} // namespace tw::access

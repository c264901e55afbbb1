#pragma once

// Text helpers shared by the SQLite backend's record reading and writing.
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace tw::sqlite {

// A TEXT value as UTF-8, whatever the file's encoding; valid until the value changes.
std::string_view valueUtf8(sqlite3_value* value);

// Appends the text form of `value` (see valueText) as UTF-8; a Null appends nothing. Text is
// converted from the file's encoding; a BLOB's bytes are appended as they are (the split
// refuses binary values before it gets here).
void appendValueText(sqlite3_value* value, std::string& out);

} // namespace tw::sqlite

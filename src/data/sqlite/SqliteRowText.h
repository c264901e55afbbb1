#pragma once

// Text helpers shared by the SQLite backend's record reading and writing.
#include <sqlite3.h>
#include <string>

namespace tw::data {

// Appends the text form of `value` (see valueText) as UTF-8; a Null appends nothing.
void appendValueText(sqlite3_value* value, std::string& out);

} // namespace tw::data

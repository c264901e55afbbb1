#pragma once

#include "engine/RowReading.h"

#include <QString>

namespace tw::classic {

// The reading statements of the classic program, turned into what the engines read: SELECT *
// or a list of columns FROM one table. Names bare, in [brackets], `back-quotes` or "double
// quotes" (a doubled quote inside stands for one), the table optionally as schema.table;
// keywords in any case; an optional ";" at the end.
//
// Throws EngineError: SyntaxError for malformed text, NotSupported for any other statement.
engine::ReadRequest parseSelectText(const QString& sql);

} // namespace tw::classic

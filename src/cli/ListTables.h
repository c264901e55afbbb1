#pragma once

#include "engine/Backend.h"

#include <QTextStream>

namespace tw::cli {

// --list-tables: the plain tables, one a line, until the output fails.
void listTables(engine::Backend& database, QTextStream& out);

} // namespace tw::cli

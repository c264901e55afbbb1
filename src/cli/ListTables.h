#pragma once

#include "classic/Connection.h"

#include <QTextStream>

namespace tw::cli {

// --list-tables: the plain tables, one a line, until the output fails.
void listTables(classic::Connection& connection, QTextStream& out);

} // namespace tw::cli

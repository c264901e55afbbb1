#pragma once

#include "classic/Connection.h"

#include <QTextStream>

namespace tw::split {

// --list-tables: the plain tables, one a line, until the output fails.
void listTables(data::Connection& connection, QTextStream& out);

} // namespace tw::split

#pragma once

#include "classic/Connection.h"

#include <QString>
#include <QTextStream>

namespace tw::cli {

// --dump: the table as CSV, header first, until the output fails.
void dumpTable(classic::Connection& connection, const QString& table, QTextStream& out);

} // namespace tw::cli

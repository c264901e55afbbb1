#pragma once

#include "classic/Connection.h"

#include <QString>
#include <QTextStream>

namespace tw::split {

// --dump: the table as CSV, header first, until the output fails.
void dumpTable(data::Connection& connection, const QString& table, QTextStream& out);

} // namespace tw::split

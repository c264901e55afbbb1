#pragma once

#include "engine/Backend.h"

#include <QString>
#include <QTextStream>

namespace tw::cli {

// --dump: the table as CSV, header first, until the output fails.
void dumpTable(engine::Backend& database, const QString& table, QTextStream& out);

} // namespace tw::cli

#pragma once

#include "classic/ConnectionString.h"
#include "engine/Backend.h"

#include <QStringList>

namespace tw::classic {

// The plain tables of the database at `location`, in catalogue order. Throws EngineError.
QStringList plainTableNames(const DatabaseLocation& location);

// Whether the table has the column, asked on a fresh read-only connection; a failure (no such
// table, a file that cannot be read) counts as absent.
bool FieldExists(const DatabaseLocation& location, const QString& table, const QString& column);

// The same question asked of an open engine, from the table's column list as the engine
// compares names. An engine failure is thrown, not taken for absence.
bool fieldExistsOn(engine::Backend& backend, const engine::TableRef& table, const QString& column);

} // namespace tw::classic

#pragma once

#include "engines/postgres/PgConnection.h"
#include "engines/postgres/PgNames.h"

#include <QStringList>
#include <optional>

namespace tw::pg {

// Why the server would refuse the split of `table` that drops the columns `drop` and adds
// `add`, or why it would do something the person did not ask for (drop another object with a
// column, overwrite a child table's own column, count other rows than it writes); nullopt when
// nothing stands in the way. Changes nothing: the run and the dry run both ask it.
std::optional<QString> splitObstacle(PgConnection& connection, const PgTableName& table,
                                     const QStringList& drop, const QStringList& add);

// The refusal for a relation that is not a table (a view, a materialized view, a foreign
// table), nullopt for a table; it is asked before the table is locked.
std::optional<QString> notATable(PgConnection& connection, const PgTableName& table);

// The refusal for a table whose row-level security applies to the session's role: a pass over
// it would see only some of its records.
std::optional<QString> rowSecurityInTheWay(PgConnection& connection, const PgTableName& table);

} // namespace tw::pg

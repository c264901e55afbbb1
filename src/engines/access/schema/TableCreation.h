#pragma once

#include "engines/access/schema/NewTable.h"

#include <optional>

namespace tw::access {

class AccessDatabase;
class TableWriter;

// Why Access would not take `name` for a table (its length, its characters, a name kept for
// Access's own objects); nothing when it would.
std::optional<QString> tableNameObstacle(const QString& name);

// The table, query or link that already has `name` (tables, queries and links share one set
// of names, compared without case), as a refusal; nothing when the name is free.
std::optional<QString> tableNameInUse(const AccessDatabase& db, const QString& name);

// Why `table` cannot be created in `db` (a name in use or one Access refuses, fields Access
// would not accept, a file kind this engine does not create tables in); nothing when it can.
std::optional<QString> newTableObstacle(AccessDatabase& db, const NewTable& table);

// Creates the empty table in `db`, open for writing: its definition, its page maps, the
// primary key's empty index, and its catalogue row written by `catalogue` (a writer of
// MSysObjects, whose finish() records the new row). Refuses (EngineError) before any change
// what newTableObstacle names. `db` knows the table once this returns.
void createTable(AccessDatabase& db, TableWriter& catalogue, const NewTable& table);

} // namespace tw::access

#pragma once
// The pieces of a field as rows of a new table (see engine/RowsTable.h) in an Access file.
// Access has no row number of its own, so the rows are joined back to their records by the
// source's primary key: the new table holds its fields, then Position and the label, keyed by
// the source's key and Position.
#include "engine/RowsTable.h"
#include "engines/access/schema/NewTable.h"

#include <optional>

namespace tw::access {

class AccessDatabase;
class AccessWriter;

// The new table's columns in order; without a primary key on `source`, Position and the label
// only (such a source is refused by rowsTableObstacle).
QStringList rowsTableColumns(AccessDatabase& db, const QString& source, const QString& label);

// Why the table cannot be made: a name taken or one Access refuses, a label that meets a key
// field's name or Position, a source without a primary key or with a key the new table cannot
// hold, a file kind this engine does not create tables in. Nothing when it can. Each refusal
// ends by saying that nothing was changed.
std::optional<QString> rowsTableObstacle(AccessDatabase& db, const QString& source,
                                         const engine::RowsTableWork& work);

// The new table as createTable takes it; refuses (EngineError) what rowsTableObstacle names.
NewTable rowsTableOf(AccessDatabase& db, const QString& source, const engine::RowsTableWork& work);

// Creates the table in `writer`'s change and writes a row for every piece of every record of
// `source`, in the table's order, telling `progress` as the split into columns does. The
// change is committed by the caller; a refusal or failure leaves it one not to commit.
engine::RowsTableApplied writeRowsTable(AccessWriter& writer, const QString& source,
                                        const engine::RowsTableWork& work,
                                        engine::SplitProgress& progress);

} // namespace tw::access

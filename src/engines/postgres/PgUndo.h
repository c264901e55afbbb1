#pragma once

#include "engine/SplitUndo.h"
#include "engines/postgres/PgConnection.h"
#include "engines/postgres/PgNames.h"

namespace tw::pg {

// In the split's transaction, before its first change: keeps what undo needs (the columns as
// they are, and the values of the columns the split drops), marked pending. It commits or rolls
// back with the split. Throws EngineError when this split cannot be kept; the transaction is
// then as it was.
void keepSplitForUndo(PgConnection& connection, const PgTableName& table,
                      const engine::SplitWork& work, qint64 records);
// After the split's commit: the kept split is complete, with the columns the split left.
void markSplitCommitted(PgConnection& connection, const PgTableName& table);

std::vector<engine::UndoEntry> undoEntriesOf(PgConnection& connection);
std::optional<engine::UndoEntry> undoEntryOf(PgConnection& connection, const PgTableName& table);
std::optional<QString> undoObstacleOf(PgConnection& connection, const PgTableName& table);
bool undoLastSplit(PgConnection& connection, const PgTableName& table,
                   const std::function<bool()>& keepGoing);
bool forgetUndoOf(PgConnection& connection, const PgTableName& table);

} // namespace tw::pg

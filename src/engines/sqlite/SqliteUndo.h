#pragma once

#include "engine/SplitUndo.h"
#include "engines/sqlite/SqliteBackend.h"

namespace tw::sqlite {

// Before the split's first change, in its transaction: keeps in the undo file the table's
// CREATE statement, the rule, and the values of the columns the split drops, marked pending.
void keepSplitForUndo(SqliteBackend& backend, const engine::TableRef& table,
                      const SqliteBackend::Identity& identity, const engine::SplitWork& work,
                      qint64 records);
// After the split's commit: marks the kept split complete, with the table as the split left it.
void markSplitCommitted(SqliteBackend& backend, const engine::TableRef& table);

std::vector<engine::UndoEntry> undoEntriesOf(SqliteBackend& backend);
std::optional<engine::UndoEntry> undoEntryOf(SqliteBackend& backend, const engine::TableRef& table);
std::optional<QString> undoObstacleOf(SqliteBackend& backend, const engine::TableRef& table);
bool undoLastSplit(SqliteBackend& backend, const engine::TableRef& table,
                   const std::function<bool()>& keepGoing);
bool forgetUndoOf(SqliteBackend& backend, const engine::TableRef& table);

} // namespace tw::sqlite

#pragma once

#include "engines/sqlite/SqliteUndoFile.h"

namespace tw::sqlite {

// The checks undo makes before it changes anything, and the helpers the keeping and the undo
// share (SqliteUndoChecks.cpp). Each refusal is an EngineError NotSplittable.
[[noreturn]] void refuseUndo(const QString& why);
void runStatement(sqlite3* db, const QString& sql);
QString tableSchema(sqlite3* db, const QString& table);
QStringList identityKeys(const SqliteBackend::Identity& identity);
// The identity as statements write it, from the backend's own names only: nothing read from
// the undo file is ever written into a statement but as a quoted name.
QStringList keySql(SqliteBackend& backend, const SqliteBackend::Identity& identity);
QStringList quotedNames(SqliteBackend& backend, const QStringList& names);

// The committed split kept for `table`, or the refusal: none, not committed, undone already.
KeptSplit keptSplitOf(SqliteUndoFile* file, const engine::TableRef& table);
// The table is as the split left it: its CREATE statement, its key, its number of records,
// and every new column holding the piece the split's rule gives.
void checkStillAsLeft(SqliteBackend& backend, const engine::TableRef& table,
                      const KeptSplit& split);
// The definitions of the dropped columns, as the CREATE statement before the split wrote them.
QStringList droppedDefinitions(SqliteBackend& backend, const KeptSplit& split);
// Whether dropping the new columns and adding the dropped ones back gives the CREATE statement
// of before the split, to the byte.
void checkExactOnScratch(SqliteBackend& backend, const engine::TableRef& table,
                         const KeptSplit& split, const QStringList& definitions);
// Drops the new columns (last first) and adds the dropped ones back from `definitions`, on
// `db`: the database itself, or one in memory that holds only the table's CREATE statement.
void revertColumns(SqliteBackend& backend, sqlite3* db, const engine::TableRef& table,
                   const KeptSplit& split, const QStringList& definitions);
[[noreturn]] void changedSince(const QString& table, const QString& what);

} // namespace tw::sqlite

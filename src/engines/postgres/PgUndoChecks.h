#pragma once

#include "engines/postgres/PgUndoStore.h"

#include <functional>

namespace tw::pg {

// What undo checks before it changes anything (PgUndoChecks.cpp). Each refusal is an
// EngineError NotSplittable that names what is in the way.
[[noreturn]] void refuseUndo(const QString& why);

// Why the columns `drop` cannot be kept so that undo puts them back exactly, nullopt when they
// can. `tail` receives the columns undo makes again (the first dropped one and every one after
// it), `keys` the primary key their values are kept by.
std::optional<QString> unkeepable(PgConnection& connection, unsigned tableOid,
                                  const QStringList& drop, QStringList& tail, QStringList& keys);

// The committed split kept for the table, or the refusal: none, not committed, undone already.
PgKeptSplit committedSplitOf(PgConnection& connection, const PgTableName& table);

// The table is as the split left it: the same columns, the same number of records, and every
// new column holding the piece the split's rule gives for the record's value. Needs an open
// transaction (the values are read by a cursor). False when `keepGoing` said stop.
bool checkStillAsLeft(PgConnection& connection, const PgKeptSplit& split,
                      const std::function<bool()>& keepGoing);

} // namespace tw::pg

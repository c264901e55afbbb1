#pragma once

#include "engine/RowsTable.h"
#include "engines/sqlite/SqliteBackend.h"

namespace tw::sqlite {

// The columns that carry a record's identity into the table of its pieces: its primary key
// when that tells every record apart, else its rowid as SourceRowid.
struct RowsIdentity {
    QStringList names;    // in the new table
    QStringList types;    // their declared types there
    QStringList selected; // as the source's SELECT writes them
};

// Throws EngineError (NotSplittable) for a table whose records cannot be told apart.
RowsIdentity rowsIdentityOf(SqliteBackend& backend, const engine::TableRef& table);

std::optional<QString> rowsTableObstacle(SqliteBackend& backend, const engine::TableRef& source,
                                         const engine::RowsTableWork& work);

// In the open transaction of the caller, which holds the write lock.
engine::RowsTableApplied writeRowsTable(SqliteBackend& backend, const engine::TableRef& source,
                                        const engine::RowsTableWork& work,
                                        engine::SplitProgress& progress);

} // namespace tw::sqlite

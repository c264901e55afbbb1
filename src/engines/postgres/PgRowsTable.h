#pragma once

#include "engine/RowsTable.h"
#include "engines/postgres/PgConnection.h"
#include "engines/postgres/PgNames.h"

namespace tw::pg {

// The primary key's columns in key order, each with the type the new table declares for it
// (a domain's bottom type, so that no constraint of the database's own runs on the copy).
struct RowsKey {
    QStringList names;
    QStringList types;
};
RowsKey rowsKeyOf(PgConnection& connection, const PgTableName& table);

std::optional<QString> rowsTableObstacle(PgConnection& connection, const PgTableName& source,
                                         const engine::RowsTableWork& work);

// In the split's open transaction, which holds the source table's lock. The values reach the
// program by a cursor, the rows go back by COPY: the cut is the program's own, the same as
// on every engine, and the key values travel in the server's binary form, exactly.
engine::RowsTableApplied writeRowsTable(PgConnection& connection, const PgTableName& source,
                                        unsigned fieldType, const engine::RowsTableWork& work,
                                        engine::SplitProgress& progress);

} // namespace tw::pg

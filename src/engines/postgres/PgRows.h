#pragma once

#include "engine/RowReading.h"
#include "engines/postgres/PgCatalogue.h"

#include <map>
#include <memory>

namespace tw::pg {

// A value as the program holds it: integers as qint64, floating point as double, yes/no as
// bool, dates and timestamps as QDate and QDateTime, uuids as QUuid, bytea as bytes, every
// other type (numeric and money included, exact) as its text.
QVariant valueOf(const PgResult& result, int row, int column);

// The rows of one table (chosen columns or all), in the table's physical order, read through
// a server-side cursor in batches: never more than one batch in memory however large the
// table. Runs in the connection's transaction, or in a read-only one of its own.
std::unique_ptr<engine::Cursor> openTableCursor(std::shared_ptr<PgConnection> connection,
                                                const PgTableName& table,
                                                const QStringList& columns);

// Windows of a table's rows for grids, each window one statement that starts from the last
// row of a window read before (keyset on the rows' physical address), so that scrolling
// reads only what it shows and nothing stays open between windows.
std::unique_ptr<engine::RowSource> openTableWindows(std::shared_ptr<PgConnection> connection,
                                                    const PgTableName& table,
                                                    const QStringList& columns);

} // namespace tw::pg

#pragma once

#include "engines/postgres/PgSplit.h"

namespace tw::pg {

// Why the temporary table that fillFromClient sends the pieces to could not be made (the role
// may not make temporary tables in this database); the dry run asks it too.
std::optional<QString> piecesTableObstacle(PgConnection& connection);

// Makes that temporary table: before the table is changed, so that a role that may not make
// one is refused before any change.
void preparePiecesTable(PgConnection& connection, const ServerSplit& split);

// Fills the new columns, already added in the open transaction that holds the table's lock,
// with pieces cut here by `split.clientCut`: for a rule that the server's own functions cannot
// follow exactly (quotes, patterns, trimming, ...). A cursor hands the values over in batches,
// their pieces go back by COPY into a temporary table, and an UPDATE per batch joins them to
// their rows: the fill is still an UPDATE, so other sessions' snapshots, the table's row
// triggers and logical replication see it as they see the server's own fill. Memory follows
// the batch, which shrinks where the values are long.
engine::SplitApplied fillFromClient(PgConnection& connection, const ServerSplit& split,
                                    const std::function<bool(qint64)>& keepGoing);

} // namespace tw::pg

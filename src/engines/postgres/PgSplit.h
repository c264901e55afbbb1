#pragma once

#include "engine/WriteSession.h"
#include "engines/postgres/PgCatalogue.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <optional>

namespace tw::pg {

// What the counting pass saw of the values besides their pieces.
struct CountedValues {
    qint64 longestBytes = 0; // the longest value's text form, in bytes
    bool emptyPieces = true; // whether a value may cut into an empty piece
    qint64 fewestPieces = 0; // the fewest pieces of a value that has any (0: none has)
};

struct ServerSplit {
    PgTableName table;
    PgColumn field;
    QStringList drop;     // columns of an earlier run, dropped first
    QStringList add;      // the new text columns: piece k goes into add[k]
    engine::CutRule rule; // plain, for the server's own cut
    // Set for a rule the server's functions cannot follow: the fill cuts here with it.
    engine::PieceCutter clientCut;
    // What the counting pass found under the split's lock (-1: not known): the records, and
    // those of them that give at least one piece.
    qint64 countedRecords = -1;
    qint64 countedWithPieces = -1;
    // What the same counting found of the values; unset when it is not known.
    std::optional<CountedValues> counted;
};

// How long the run waits for another session to let go of the table before it gives up.
inline constexpr int lockWaitMs = 5000;

// Opens the split's transaction and takes the table for it alone: the values cannot change
// between the counting and the writing, and a table another session holds gives a plain
// error after at most `waitMs`, with nothing changed.
void beginSplitTransaction(PgConnection& connection, const PgTableName& table,
                           int waitMs = lockWaitMs);

// The SQL text of the array of a value's pieces under `rule`. `source` is the value's text
// form; the separator is read from the setting that bindSeparator makes, never written into
// the text.
QString cutExpression(const QString& source, const engine::CutRule& rule);

// The SQL text that gives piece `k` (from 1) of a value under `rule`, Null where the value has
// fewer pieces. `source` is the value's text form; the separator is read from the setting
// that bindSeparator makes, never written into the text.
QString pieceExpression(const QString& source, const engine::CutRule& rule, int k);

// Counts on the server, with the cut the fill makes, how many records of `table` the value of
// `field` cuts into 0, 1, 2, ... pieces under `rule`, into `tally` (no piece is checked; no
// value is sent to us). `keepGoing` is asked about thirty times a second; when it says false
// the statement is cancelled and this returns false (in a transaction, it must be rolled back).
// `counted`, when given, hears what the pass saw of the values besides their pieces.
bool tallyOnServer(PgConnection& connection, const PgTableName& table, const PgColumn& field,
                   const engine::CutRule& rule, engine::PieceTally& tally,
                   const std::function<bool()>& keepGoing, CountedValues* counted = nullptr);

// Makes the separator readable to pieceExpression for the rest of the transaction.
void bindSeparator(PgConnection& connection, const engine::CutRule& rule);

// Drops, adds and fills the columns in the open transaction of `connection`, which holds the
// table's lock. The new columns are filled by UPDATEs on the server, a chunk of pages each,
// that write each record once (where nothing else writes the table, each record that has a
// piece), cutting a long value once (where `split.counted` says the
// values are short, each piece is found on its own, which costs them less): other sessions'
// snapshots keep seeing the old rows, the table's row triggers fire and logical replication carries
// the pieces; no record is sent to us. `progress` hears of each column, and of the records the
// server has passed about thirty times a second, when it is paused too (with no record: the server
// names none of ours); a pause that says false cancels the server's statement, and the result says
// it stopped.
engine::SplitApplied splitOnServer(PgConnection& connection, const ServerSplit& split,
                                   engine::SplitProgress& progress);

// The filling alone, into the columns `split.add` that the table has already (just added,
// empty); `split.drop` is not used. `keepGoing` is asked about thirty times a second with the
// records passed so far; false cancels the statement, and the result says it stopped.
engine::SplitApplied fillOnServer(PgConnection& connection, const ServerSplit& split,
                                  const std::function<bool(qint64 recordsPassed)>& keepGoing);

// The records that hold a first piece once the fill is done, counted on the server: what a row
// trigger may have made of the values the fill wrote counts, not what was sent.
qint64 recordsWithFirstPiece(PgConnection& connection, const ServerSplit& split);

} // namespace tw::pg

// Undo of a split on PostgreSQL. What undo needs is kept in the database itself, in the split's
// own transaction, so that it is there exactly when the split is: the table's columns before
// the split and, for a split that drops the columns of an earlier one, their values by primary
// key (a first split drops nothing and keeps one row). Undo takes the split back only when the
// table is still as the split left it, in one transaction that holds the table, and commits only
// if the columns are again those of before the split.
#include "engines/postgres/PgUndo.h"

#include "engine/CutRuleJson.h"
#include "engine/EngineError.h"
#include "engines/postgres/PgCatalogue.h"
#include "engines/postgres/PgSplit.h"
#include "engines/postgres/PgUndoChecks.h"

namespace tw::pg {

namespace {

// Savepoint around the keeping of a split's undo, so that a refusal there rolls back only what
// keepSplitForUndo wrote and leaves the caller's split transaction open.
const QLatin1String keepPoint("tarrowind_undo_keep");

// Quotes each name with quoteName, puts `prefix` in front of each one and joins them with ", ".
// With {"a", "b"} and prefix "k.", each quoted name gets k. in front of it. An empty list gives an
// empty string.
QString columnList(const QStringList& names, const QString& prefix = {}) {
    QStringList quoted;
    for (const QString& name : names)
        quoted << prefix + quoteName(name);
    return quoted.join(QLatin1String(", "));
}

// Returns the table's oid, or throws EngineError TableNotFound. The kept split and its values
// table are keyed by this oid, not by the table's name.
unsigned oidOf(PgConnection& connection, const PgTableName& table) {
    const std::optional<unsigned> oid = tableOid(connection, table);
    if (!oid)
        throw engine::EngineError(
            engine::ErrorNumber::TableNotFound,
            QStringLiteral("The table %1 does not exist.").arg(quoteTable(table)));
    return *oid;
}

// Copies the primary key and every tail column of each record into the kept values table. This
// runs inside the split's transaction, before the split drops anything, so the copy commits or
// rolls back together with the split.
void keepDroppedValues(PgConnection& connection, const PgTableName& table,
                       const PgKeptSplit& split) {
    connection.exec(QStringLiteral("CREATE TABLE ") + keptValuesTable(split.tableOid) +
                    QStringLiteral(" AS SELECT ") + columnList(split.keys + split.tail) +
                    QStringLiteral(" FROM ") + quoteTable(table));
}

// The dropped columns' values back by primary key; every kept record must find its own.
void restoreDroppedValues(PgConnection& connection, const PgKeptSplit& split) {
    const QString kept = keptValuesTable(split.tableOid);
    QStringList match;
    for (const QString& key : split.keys)
        match << QStringLiteral("t.") + quoteName(key) +
                     QStringLiteral(" OPERATOR(pg_catalog.=) k.") + quoteName(key);
    // Writes every tail column back from the kept copy, matching rows on each primary-key column
    // with the built-in equality. affected() is the number of table rows the update matched.
    const qint64 restored =
        connection
            .exec(QStringLiteral("UPDATE ") + quoteTable(split.table) + QStringLiteral(" t SET (") +
                  columnList(split.tail) + QStringLiteral(") = ROW(") +
                  columnList(split.tail, QStringLiteral("k.")) + QStringLiteral(") FROM ") + kept +
                  QStringLiteral(" k WHERE ") + match.join(QLatin1String(" AND ")))
            .affected();
    // Counts the rows in the copy. When fewer table rows matched than were kept, a kept record is
    // gone, and the refusal makes undoLastSplit roll everything back.
    const qint64 keptRows =
        connection.exec(QStringLiteral("SELECT pg_catalog.count(*) FROM ") + kept).int64(0, 0);
    if (restored != keptRows)
        refuseUndo(QStringLiteral("The table \"%1\" changed after its split (a record whose values "
                                  "undo keeps is gone), so undo was not done. Nothing was changed.")
                       .arg(split.entry.table));
}

// Puts the table's columns back as they were before the split. Example: columns id, a, b, c and a
// split that drops b and adds x, y (so the tail is b, c) leave id, a, c, x, y. This drops y, then
// x, then c, and adds b and c back as text, giving id, a, b, c.
void revertColumns(PgConnection& connection, const PgKeptSplit& split) {
    const QString table = QStringLiteral("ALTER TABLE ") + quoteTable(split.table);
    // The added columns are dropped in the reverse of the order they were added in.
    for (qsizetype c = split.entry.added.size() - 1; c >= 0; --c)
        connection.exec(table + QStringLiteral(" DROP COLUMN ") +
                        quoteName(split.entry.added.at(c)));
    // Tail columns that the split left in place are dropped too: a column can only be added at the
    // end, so the dropped ones must come back before them.
    for (const QString& column : split.tail)
        if (!split.entry.dropped.contains(column))
            connection.exec(table + QStringLiteral(" DROP COLUMN ") + quoteName(column));
    // Every tail column comes back empty, as plain text and in its old order, and
    // restoreDroppedValues fills it afterwards. When no values were kept, the tail is empty and
    // only the added columns are dropped.
    for (const QString& column : split.tail)
        connection.exec(table + QStringLiteral(" ADD COLUMN ") + quoteName(column) +
                        QStringLiteral(" pg_catalog.text"));
}

// Rolls back only when a transaction is open, so it can run after a failure that has already ended
// the transaction.
void rollBack(PgConnection& connection) {
    if (connection.inTransaction())
        connection.exec(QStringLiteral("ROLLBACK"));
}

} // namespace

void keepSplitForUndo(PgConnection& connection, const PgTableName& table,
                      const engine::SplitWork& work, qint64 records) {
    PgKeptSplit split;
    split.tableOid = oidOf(connection, table);
    split.table = table;
    // The entry's listed name depends on whether the table's schema is the connection's first
    // schema.
    split.entry = engine::pendingUndoEntry(
        listedName(table, table.schema == connection.firstSchema()), work, records);
    split.field = work.field;
    split.rule = engine::cutRuleJson(work.rule);
    // Only a split that drops columns keeps values. A first split drops nothing, so its tail and
    // keys stay empty, and undo only removes the columns it added.
    split.valuesKept = !work.drop.isEmpty();
    connection.exec(QStringLiteral("SAVEPOINT ") + keepPoint);
    try {
        // A split of a table in the undo schema would change the very store that keeps the undo.
        if (table.schema == QLatin1String(undoSchema))
            refuseUndo(QStringLiteral("the table is one of those that keep the undo of splits."));
        // unkeepable fills split.tail and split.keys, which keepDroppedValues and the kept
        // document then use.
        if (split.valuesKept)
            if (const std::optional<QString> why =
                    unkeepable(connection, split.tableOid, work.drop, split.tail, split.keys))
                refuseUndo(*why);
        // The shape is taken before any change. Undo must end with exactly this shape, or it
        // refuses.
        split.shapeBefore = columnShape(connection, split.tableOid);
        prepareUndoStore(connection);
        // keepSplit first forgets any earlier kept split with the same oid, so a table has at most
        // one kept split: the latest one.
        keepSplit(connection, split);
        if (split.valuesKept)
            keepDroppedValues(connection, table, split);
    } catch (const engine::EngineError&) {
        // Drops the kept row and any store objects made since the savepoint, leaving the split
        // transaction as it was before keeping began.
        connection.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + keepPoint);
        // An earlier split's undo would put back columns this split is about to replace.
        if (undoStoreUsable(connection))
            forgetKeptSplit(connection, split.tableOid);
        // The savepoint is released before the error goes on to the caller, so none is left
        // behind.
        connection.exec(QStringLiteral("RELEASE SAVEPOINT ") + keepPoint);
        throw;
    }
    connection.exec(QStringLiteral("RELEASE SAVEPOINT ") + keepPoint);
}

// Runs after the split's commit. The shape stored here is what checkStillAsLeft compares the table
// against before any undo.
void markSplitCommitted(PgConnection& connection, const PgTableName& table) {
    const unsigned oid = oidOf(connection, table);
    setKeptState(connection, oid, engine::UndoEntry::State::Complete, columnShape(connection, oid));
}

// keptSplits skips rows this program did not write and returns nothing when the store is not
// usable, so this list may be empty.
std::vector<engine::UndoEntry> undoEntriesOf(PgConnection& connection) {
    std::vector<engine::UndoEntry> entries;
    for (const PgKeptSplit& split : keptSplits(connection))
        entries.push_back(split.entry);
    return entries;
}

// Returns nullopt when no table has that name or the table has no kept split, whatever that
// split's state.
std::optional<engine::UndoEntry> undoEntryOf(PgConnection& connection, const PgTableName& table) {
    const std::optional<unsigned> oid = tableOid(connection, table);
    if (!oid)
        return std::nullopt;
    const std::optional<PgKeptSplit> split = keptSplit(connection, *oid);
    if (!split)
        return std::nullopt;
    return split->entry;
}

std::optional<QString> undoObstacleOf(PgConnection& connection, const PgTableName& table) {
    // Runs the same checks as undo without changing anything. A read-only repeatable-read
    // transaction gives one snapshot for the whole scan, and a keepGoing that always answers true
    // never stops it.
    connection.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    try {
        checkStillAsLeft(connection, committedSplitOf(connection, table), [] { return true; });
    } catch (const engine::EngineError& error) {
        rollBack(connection);
        // Only a refusal (NotSplittable) becomes the answer. Any other error is passed on after
        // the rollback.
        if (error.number() != engine::ErrorNumber::NotSplittable)
            throw;
        return error.description();
    }
    rollBack(connection);
    return std::nullopt;
}

// Returns false, with everything rolled back, when keepGoing says stop, and true after the commit.
// Any error is thrown again after a rollback.
bool undoLastSplit(PgConnection& connection, const PgTableName& table,
                   const std::function<bool()>& keepGoing) {
    // The check and every change below run in this one transaction, so they commit together or not
    // at all.
    beginSplitTransaction(connection, table);
    try {
        const PgKeptSplit split = committedSplitOf(connection, table);
        // The check runs inside the same transaction, before the first change is made.
        if (!checkStillAsLeft(connection, split, keepGoing)) {
            rollBack(connection);
            return false;
        }
        revertColumns(connection, split);
        if (split.valuesKept)
            restoreDroppedValues(connection, split);
        // Final comparison with the shape kept before the split. Type, NOT NULL, collation,
        // default, identity and generation all count, so a column made again in any other form
        // refuses and rolls back.
        if (columnShape(connection, split.tableOid) != split.shapeBefore)
            refuseUndo(QStringLiteral("The table \"%1\" could not be put back exactly as it was "
                                      "before its split, so undo was not done. Nothing was "
                                      "changed.")
                           .arg(split.entry.table));
        // This is the last point at which a stop still rolls back every change above.
        if (!keepGoing()) {
            rollBack(connection);
            return false;
        }
        // The kept split stays listed, marked Undone, so committedSplitOf refuses a second undo.
        // Its copied values are no longer needed.
        setKeptState(connection, split.tableOid, engine::UndoEntry::State::Undone);
        connection.exec(QStringLiteral("DROP TABLE IF EXISTS ") + keptValuesTable(split.tableOid));
    } catch (...) {
        rollBack(connection);
        throw;
    }
    connection.exec(QStringLiteral("COMMIT"));
    return true;
}

// Returns true only when the table exists and its kept row was deleted.
bool forgetUndoOf(PgConnection& connection, const PgTableName& table) {
    const std::optional<unsigned> oid = tableOid(connection, table);
    return oid && forgetKeptSplit(connection, *oid);
}

} // namespace tw::pg

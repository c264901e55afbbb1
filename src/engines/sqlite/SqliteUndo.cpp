// Undo of a split on SQLite. The run keeps, before its first change, what it is about to
// destroy: the table's CREATE statement and the values of the columns it drops (a first run
// drops none, so it keeps almost nothing). Undo takes the split back only when the table is
// still as the split left it: the same CREATE statement, the same number of records, and every
// new column still holding the piece the split's rule gives for the record's value. It then
// drops the new columns, adds the dropped ones back from their own definitions, puts their
// values back by record identity, and commits only if the CREATE statement is again, to the
// byte, what it was before the split.
#include "engines/sqlite/SqliteUndo.h"

#include "engines/sqlite/SqliteUndoChecks.h"

#include "engine/CutRuleJson.h"
#include "engine/Cutter.h"
#include "engine/EngineError.h"
#include "engines/sqlite/SqliteColumnDefs.h"
#include "engines/sqlite/SqliteRowText.h"
#include "engines/sqlite/SqliteStatement.h"
#include "engines/sqlite/SqliteUndoFile.h"

#include <QRandomGenerator>

namespace tw::sqlite {

namespace {

// SQLite may have ended the transaction itself (a full disk does); then there is nothing to do.
void rollBack(sqlite3* db) {
    // sqlite3_get_autocommit is nonzero when no transaction is open, so ROLLBACK is issued only
    // while one still is.
    if (!sqlite3_get_autocommit(db))
        runStatement(db, QStringLiteral("ROLLBACK"));
}

// Copies into a new table of the undo file each record's identity values followed by the values of
// the columns about to be dropped. The columns are named c0, c1, … with no declared type, so each
// value keeps its own storage class; two keys and three dropped columns give c0 to c4, bound as ?1
// to ?5.
void keepDroppedValues(SqliteBackend& backend, SqliteUndoFile& file, const QString& keptTable,
                       const engine::TableRef& table, const QStringList& keys,
                       const QStringList& dropped) {
    const int columns = int(keys.size() + dropped.size());
    QStringList names, places;
    for (int c = 0; c < columns; ++c) {
        names << QStringLiteral("c%1").arg(c);
        places << QStringLiteral("?%1").arg(c + 1);
    }
    runStatement(file.handle(),
                 QStringLiteral("CREATE TABLE %1(%2)")
                     .arg(backend.quoteIdentifier(keptTable), names.join(QLatin1String(", "))));
    SqliteStatement insert(file.handle(), QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                              .arg(backend.quoteIdentifier(keptTable),
                                                   places.join(QLatin1String(", "))));
    // Keys first, then dropped columns, in the kept table's order, so result column c feeds insert
    // parameter c+1.
    SqliteStatement read(backend.handle(),
                         QStringLiteral("SELECT %1, %2 FROM %3")
                             .arg(keys.join(QLatin1String(", ")),
                                  quotedNames(backend, dropped).join(QLatin1String(", ")),
                                  backend.quoteTable(table)));
    while (read.step()) {
        for (int c = 0; c < columns; ++c)
            sqlite3_bind_value(insert.handle(), c + 1, sqlite3_column_value(read.handle(), c));
        insert.step();
        insert.reset();
    }
}

// Writes kept values back with one UPDATE per kept record, matched by the table's current
// identity. Parameters run dropped columns first, then keys: three dropped and two keys put ?1 to
// ?3 in SET and ?4, ?5 in WHERE. IS rather than = lets a NULL key match.
void restoreValues(SqliteBackend& backend, SqliteUndoFile& file, const engine::TableRef& table,
                   const KeptSplit& split, const std::function<bool()>& keepGoing, bool& stopped) {
    const QStringList keys = keySql(backend, backend.identityOf(table));
    QStringList sets, where;
    int place = 1;
    for (const QString& column : split.entry.dropped)
        sets << backend.quoteIdentifier(column) + QStringLiteral(" = ?%1").arg(place++);
    for (const QString& key : keys)
        where << key + QStringLiteral(" IS ?%1").arg(place++);
    SqliteStatement update(backend.handle(),
                           QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                               .arg(backend.quoteTable(table), sets.join(QLatin1String(", ")),
                                    where.join(QLatin1String(" AND "))));
    SqliteStatement kept(
        file.handle(),
        QStringLiteral("SELECT * FROM %1").arg(backend.quoteIdentifier(split.keptTable)));
    const int keyCount = int(keys.size());
    const int dropped = int(split.entry.dropped.size());
    for (qint64 row = 0; kept.step(); ++row) {
        // The kept table must have one column per key and per dropped column, else it does not fit
        // this split.
        if (kept.columnCount() != keyCount + dropped)
            refuseUndo(QStringLiteral("The values the undo file keeps do not fit the table."));
        for (int c = 0; c < dropped; ++c)
            sqlite3_bind_value(update.handle(), c + 1,
                               sqlite3_column_value(kept.handle(), keyCount + c));
        for (int k = 0; k < keyCount; ++k)
            sqlite3_bind_value(update.handle(), dropped + k + 1,
                               sqlite3_column_value(kept.handle(), k));
        update.step();
        update.reset();
        // Exactly one record must take each kept value; zero means the record is gone or its
        // identity changed, more means the identity no longer tells records apart.
        if (sqlite3_changes(backend.handle()) != 1)
            changedSince(table.name, QStringLiteral("a record whose values undo keeps is gone"));
        // keepGoing is asked after every 1,024th record (rows 1023, 2047, …); a false answer sets
        // stopped and leaves the rollback to the caller.
        if (row % 1024 == 1023 && !keepGoing()) {
            stopped = true;
            return;
        }
    }
}

} // namespace

// Stores in the undo file's own transaction what the split will destroy: its entry, field, rule,
// the table's CREATE statement, the identity keys and, under a kept table with a random
// 16-hex-digit name, the dropped columns' values. Any failure rolls the undo file back and
// rethrows, so it keeps all of this or nothing.
void keepSplitForUndo(SqliteBackend& backend, const engine::TableRef& table,
                      const SqliteBackend::Identity& identity, const engine::SplitWork& work,
                      qint64 records) {
    const std::unique_ptr<SqliteUndoFile> file =
        SqliteUndoFile::open(databasePathOf(backend.handle()), true);
    KeptSplit split;
    split.entry = engine::pendingUndoEntry(table.name, work, records);
    split.field = work.field;
    split.rule = engine::cutRuleJson(work.rule);
    split.schemaBefore = tableSchema(backend.handle(), table.name);
    split.keys = identityKeys(identity);
    split.keptTable = QStringLiteral("kept_%1").arg(QRandomGenerator::global()->generate64(), 16,
                                                    16, QLatin1Char('0'));
    file->begin();
    try {
        file->keepPending(split);
        // A split that drops nothing creates no kept table, though its name is still stored.
        if (!work.drop.isEmpty())
            keepDroppedValues(backend, *file, split.keptTable, table, keySql(backend, identity),
                              work.drop);
        file->commit();
    } catch (...) {
        file->rollback();
        throw;
    }
}

// Passes the table's CREATE statement as the split left it to completePending; with no undo file
// nothing is recorded.
void markSplitCommitted(SqliteBackend& backend, const engine::TableRef& table) {
    const std::unique_ptr<SqliteUndoFile> file =
        SqliteUndoFile::open(databasePathOf(backend.handle()), false);
    if (!file)
        return;
    file->begin();
    file->completePending(table.name, tableSchema(backend.handle(), table.name));
    file->commit();
}

// With no undo file the list is empty.
std::vector<engine::UndoEntry> undoEntriesOf(SqliteBackend& backend) {
    const std::unique_ptr<SqliteUndoFile> file =
        SqliteUndoFile::open(databasePathOf(backend.handle()), false);
    std::vector<engine::UndoEntry> entries;
    if (file)
        for (const KeptSplit& split : file->splits())
            entries.push_back(split.entry);
    return entries;
}

std::optional<engine::UndoEntry> undoEntryOf(SqliteBackend& backend,
                                             const engine::TableRef& table) {
    const std::unique_ptr<SqliteUndoFile> file =
        SqliteUndoFile::open(databasePathOf(backend.handle()), false);
    if (!file)
        return std::nullopt;
    const std::optional<KeptSplit> split = file->split(table.name);
    if (!split)
        return std::nullopt;
    return split->entry;
}

// Runs undoLastSplit's checks without a transaction or any change; a NotSplittable error becomes
// the returned reason, any other error propagates.
std::optional<QString> undoObstacleOf(SqliteBackend& backend, const engine::TableRef& table) {
    try {
        const std::unique_ptr<SqliteUndoFile> file =
            SqliteUndoFile::open(databasePathOf(backend.handle()), false);
        const KeptSplit split = keptSplitOf(file.get(), table);
        checkStillAsLeft(backend, table, split);
        checkExactOnScratch(backend, table, split, droppedDefinitions(backend, split));
    } catch (const engine::EngineError& error) {
        if (error.number() != engine::ErrorNumber::NotSplittable)
            throw;
        return error.description();
    }
    return std::nullopt;
}

// Returns false when keepGoing stopped the restore and everything was rolled back, true after a
// commit.
bool undoLastSplit(SqliteBackend& backend, const engine::TableRef& table,
                   const std::function<bool()>& keepGoing) {
    const std::unique_ptr<SqliteUndoFile> file =
        SqliteUndoFile::open(databasePathOf(backend.handle()), false);
    const KeptSplit split = keptSplitOf(file.get(), table);
    // The write lock is taken before the checks, so no other connection can change the table
    // between checking and reverting.
    runStatement(backend.handle(), QStringLiteral("BEGIN IMMEDIATE"));
    bool stopped = false;
    try {
        checkStillAsLeft(backend, table, split);
        const QStringList definitions = droppedDefinitions(backend, split);
        checkExactOnScratch(backend, table, split, definitions);
        revertColumns(backend, backend.handle(), table, split, definitions);
        if (!split.entry.dropped.isEmpty())
            restoreValues(backend, *file, table, split, keepGoing, stopped);
        // Skipped when stopped, since that path rolls back; otherwise the CREATE statement must
        // match the kept one exactly or the whole undo is refused.
        if (!stopped && tableSchema(backend.handle(), table.name) != split.schemaBefore)
            refuseUndo(QStringLiteral("The table %1 could not be put back exactly as it was before "
                                      "its split, so undo was not done. Nothing was changed.")
                           .arg(QLatin1Char('"') + table.name + QLatin1Char('"')));
    } catch (...) {
        rollBack(backend.handle());
        throw;
    }
    if (stopped) {
        rollBack(backend.handle());
        return false;
    }
    runStatement(backend.handle(), QStringLiteral("COMMIT"));
    // The undo file is marked only after the database has committed.
    file->markUndone(table.name);
    return true;
}

// Returns what forget reports for the table, or false when there is no undo file.
bool forgetUndoOf(SqliteBackend& backend, const engine::TableRef& table) {
    const std::unique_ptr<SqliteUndoFile> file =
        SqliteUndoFile::open(databasePathOf(backend.handle()), false);
    if (!file)
        return false;
    file->begin();
    const bool forgotten = file->forget(table.name);
    file->commit();
    return forgotten;
}

} // namespace tw::sqlite

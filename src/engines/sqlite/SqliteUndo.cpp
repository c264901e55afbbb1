// Undo of a split on SQLite. The run keeps, before its first change, what it is about to
// destroy: the table's CREATE statement and the values of the columns it drops (a first run
// drops none, so it keeps almost nothing). Undo takes the split back only when the table is
// still as the split left it: the same CREATE statement, the same number of records, and every
// new column still holding the piece the split's rule gives for the record's value. It then
// drops the new columns, adds the dropped ones back from their own definitions, puts their
// values back by record identity, and commits only if the CREATE statement is again, to the
// byte, what it was before the split.
#include "engines/sqlite/SqliteUndo.h"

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

[[noreturn]] void refuse(const QString& why) {
    throw engine::EngineError(engine::ErrorNumber::NotSplittable, why);
}

void run(sqlite3* db, const QString& sql) {
    SqliteStatement statement(db, sql);
    while (statement.step()) {
    }
}

// SQLite may have ended the transaction itself (a full disk does); then there is nothing to do.
void rollBack(sqlite3* db) {
    if (!sqlite3_get_autocommit(db))
        run(db, QStringLiteral("ROLLBACK"));
}

QString tableSchema(sqlite3* db, const QString& table) {
    SqliteStatement find(db, QStringLiteral("SELECT sql FROM main.sqlite_schema WHERE type = "
                                            "'table' AND name = ?1 COLLATE NOCASE"));
    find.bindText(1, table);
    return find.step() ? find.text(0) : QString();
}

QStringList identityKeys(const SqliteBackend::Identity& identity) {
    if (!identity.rowidAlias.isEmpty())
        return {identity.rowidAlias};
    return identity.keyColumns;
}

// The identity as statements write it, from the backend's own names only: nothing read from
// the undo file is ever written into a statement but as a quoted name.
QStringList keySql(SqliteBackend& backend, const SqliteBackend::Identity& identity) {
    if (!identity.rowidAlias.isEmpty())
        return {backend.rowidSql(identity)};
    QStringList keys;
    for (const QString& column : identity.keyColumns)
        keys << backend.quoteIdentifier(column);
    return keys;
}

QStringList quoted(SqliteBackend& backend, const QStringList& names) {
    QStringList out;
    for (const QString& name : names)
        out << backend.quoteIdentifier(name);
    return out;
}

void keepDroppedValues(SqliteBackend& backend, SqliteUndoFile& file, const QString& keptTable,
                       const engine::TableRef& table, const QStringList& keys,
                       const QStringList& dropped) {
    const int columns = int(keys.size() + dropped.size());
    QStringList names, places;
    for (int c = 0; c < columns; ++c) {
        names << QStringLiteral("c%1").arg(c);
        places << QStringLiteral("?%1").arg(c + 1);
    }
    run(file.handle(),
        QStringLiteral("CREATE TABLE %1(%2)")
            .arg(backend.quoteIdentifier(keptTable), names.join(QLatin1String(", "))));
    SqliteStatement insert(file.handle(), QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                              .arg(backend.quoteIdentifier(keptTable),
                                                   places.join(QLatin1String(", "))));
    SqliteStatement read(backend.handle(),
                         QStringLiteral("SELECT %1, %2 FROM %3")
                             .arg(keys.join(QLatin1String(", ")),
                                  quoted(backend, dropped).join(QLatin1String(", ")),
                                  backend.quoteTable(table)));
    while (read.step()) {
        for (int c = 0; c < columns; ++c)
            sqlite3_bind_value(insert.handle(), c + 1, sqlite3_column_value(read.handle(), c));
        insert.step();
        insert.reset();
    }
}

} // namespace

void keepSplitForUndo(SqliteBackend& backend, const engine::TableRef& table,
                      const SqliteBackend::Identity& identity, const engine::SplitWork& work,
                      qint64 records) {
    const std::unique_ptr<SqliteUndoFile> file =
        SqliteUndoFile::open(databasePathOf(backend.handle()), true);
    KeptSplit split;
    split.entry = {table.name,
                   engine::UndoEntry::State::Pending,
                   QDateTime::currentDateTimeUtc(),
                   work.add,
                   work.drop,
                   records};
    split.field = work.field;
    split.rule = engine::cutRuleJson(work.rule);
    split.schemaBefore = tableSchema(backend.handle(), table.name);
    split.keys = identityKeys(identity);
    split.keptTable = QStringLiteral("kept_%1").arg(QRandomGenerator::global()->generate64(), 16,
                                                    16, QLatin1Char('0'));
    file->begin();
    try {
        file->keepPending(split);
        if (!work.drop.isEmpty())
            keepDroppedValues(backend, *file, split.keptTable, table, keySql(backend, identity),
                              work.drop);
        file->commit();
    } catch (...) {
        file->rollback();
        throw;
    }
}

void markSplitCommitted(SqliteBackend& backend, const engine::TableRef& table) {
    const std::unique_ptr<SqliteUndoFile> file =
        SqliteUndoFile::open(databasePathOf(backend.handle()), false);
    if (!file)
        return;
    file->begin();
    file->completePending(table.name, tableSchema(backend.handle(), table.name));
    file->commit();
}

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

namespace {

QString listed(const QString& table) {
    return QLatin1Char('"') + table + QLatin1Char('"');
}

KeptSplit keptSplitOf(SqliteUndoFile* file, const engine::TableRef& table) {
    const std::optional<KeptSplit> split = file ? file->split(table.name) : std::nullopt;
    if (!split && file && file->split(table.name, true))
        refuse(QStringLiteral("The last split of the table %1 was not committed, or keeping it "
                              "for undo was cut short; it cannot be undone.")
                   .arg(listed(table.name)));
    if (!split)
        refuse(
            QStringLiteral("No split of the table %1 is kept for undo.").arg(listed(table.name)));
    if (split->entry.state == engine::UndoEntry::State::Undone)
        refuse(QStringLiteral("The last split of the table %1 has been undone already.")
                   .arg(listed(table.name)));
    return *split;
}

[[noreturn]] void changedSince(const QString& table, const QString& what) {
    refuse(QStringLiteral("The table %1 has changed since its split (%2); undo would lose that "
                          "change, so it was not done. Nothing was changed.")
               .arg(listed(table), what));
}

// One record's new columns against the pieces of its value under the split's rule.
bool holdsItsPieces(const SqliteStatement& row, engine::Cutter& cutter,
                    std::vector<std::string_view>& pieces, std::string& converted) {
    sqlite3_value* value = sqlite3_column_value(row.handle(), 0);
    if (sqlite3_value_type(value) == SQLITE_BLOB)
        return false;
    converted.clear();
    appendValueText(value, converted);
    if (!cutter.cut(converted, pieces))
        return false;
    const int added = row.columnCount() - 1;
    if (pieces.size() > std::size_t(added))
        return false;
    for (int k = 0; k < added; ++k) {
        sqlite3_value* stored = sqlite3_column_value(row.handle(), k + 1);
        if (std::size_t(k) >= pieces.size()) {
            if (sqlite3_value_type(stored) != SQLITE_NULL)
                return false;
        } else if (sqlite3_value_type(stored) != SQLITE_TEXT ||
                   valueUtf8(stored) != pieces[std::size_t(k)]) {
            return false;
        }
    }
    return true;
}

void checkStillAsLeft(SqliteBackend& backend, const engine::TableRef& table,
                      const KeptSplit& split) {
    if (tableSchema(backend.handle(), table.name) != split.schemaAfter)
        changedSince(table.name, QStringLiteral("its fields are not as the split left them"));
    if (identityKeys(backend.identityOf(table)) != split.keys)
        changedSince(table.name, QStringLiteral("its records are found by another key"));
    const std::optional<engine::CutRule> rule = engine::cutRuleFromJson(split.rule);
    if (!rule || split.entry.added.isEmpty())
        refuse(QStringLiteral("What the undo file keeps for the table %1 cannot be read; it "
                              "cannot be undone.")
                   .arg(listed(table.name)));
    engine::Cutter cutter(*rule);
    SqliteStatement read(backend.handle(),
                         QStringLiteral("SELECT %1, %2 FROM %3")
                             .arg(backend.quoteIdentifier(split.field),
                                  quoted(backend, split.entry.added).join(QLatin1String(", ")),
                                  backend.quoteTable(table)));
    std::vector<std::string_view> pieces;
    std::string converted;
    qint64 records = 0;
    while (read.step()) {
        ++records;
        if (!holdsItsPieces(read, cutter, pieces, converted))
            changedSince(
                table.name,
                QStringLiteral("record %1 no longer holds the pieces of its value").arg(records));
    }
    if (records != split.entry.records)
        changedSince(
            table.name,
            QStringLiteral("it had %1 records, it has %2").arg(split.entry.records).arg(records));
}

// The definitions of the dropped columns, as the CREATE statement before the split wrote them.
QStringList droppedDefinitions(SqliteBackend& backend, const KeptSplit& split) {
    const std::optional<QStringList> items = createTableItems(split.schemaBefore);
    QStringList definitions;
    for (const QString& column : split.entry.dropped) {
        bool found = false;
        for (const QString& item : items.value_or(QStringList()))
            if (backend.sameIdentifier(definedColumn(item), column)) {
                definitions << item;
                found = true;
                break;
            }
        if (!found)
            refuse(QStringLiteral("The field \"%1\" that the split dropped cannot be found in "
                                  "the table's definition before the split; it cannot be undone.")
                       .arg(column));
    }
    return definitions;
}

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
        if (kept.columnCount() != keyCount + dropped)
            refuse(QStringLiteral("The values the undo file keeps do not fit the table."));
        for (int c = 0; c < dropped; ++c)
            sqlite3_bind_value(update.handle(), c + 1,
                               sqlite3_column_value(kept.handle(), keyCount + c));
        for (int k = 0; k < keyCount; ++k)
            sqlite3_bind_value(update.handle(), dropped + k + 1,
                               sqlite3_column_value(kept.handle(), k));
        update.step();
        update.reset();
        if (sqlite3_changes(backend.handle()) != 1)
            changedSince(table.name, QStringLiteral("a record whose values undo keeps is gone"));
        if (row % 1024 == 1023 && !keepGoing()) {
            stopped = true;
            return;
        }
    }
}

// Whether dropping the new columns and adding the dropped ones back from their definitions
// gives the table its CREATE statement of before the split, to the byte; tried on the
// statement alone, in a database in memory, so that the dry run knows it and the run refuses
// before it changes anything.
void checkExactOnScratch(SqliteBackend& backend, const engine::TableRef& table,
                         const KeptSplit& split, const QStringList& definitions) {
    sqlite3* raw = nullptr;
    if (sqlite3_open(":memory:", &raw) != SQLITE_OK)
        throwSqliteError(raw, SQLITE_CANTOPEN);
    const SqliteHandle scratch(raw);
    bool exact = false;
    try {
        run(scratch.get(), split.schemaAfter);
        for (auto column = split.entry.added.crbegin(); column != split.entry.added.crend();
             ++column)
            run(scratch.get(),
                QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                    .arg(backend.quoteTable(table), backend.quoteIdentifier(*column)));
        for (const QString& definition : definitions)
            run(scratch.get(), QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                                   .arg(backend.quoteTable(table), definition));
        exact = tableSchema(scratch.get(), table.name) == split.schemaBefore;
    } catch (const engine::EngineError&) {
        exact = false;
    }
    if (!exact)
        refuse(QStringLiteral("The table %1 cannot be put back exactly as it was before its "
                              "split (the fields that split dropped were not the last ones, or "
                              "SQLite will not add them back as they were), so undo is not "
                              "done. Nothing was changed.")
                   .arg(listed(table.name)));
}

} // namespace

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

bool undoLastSplit(SqliteBackend& backend, const engine::TableRef& table,
                   const std::function<bool()>& keepGoing) {
    const std::unique_ptr<SqliteUndoFile> file =
        SqliteUndoFile::open(databasePathOf(backend.handle()), false);
    const KeptSplit split = keptSplitOf(file.get(), table);
    run(backend.handle(), QStringLiteral("BEGIN IMMEDIATE"));
    bool stopped = false;
    try {
        checkStillAsLeft(backend, table, split);
        const QStringList definitions = droppedDefinitions(backend, split);
        checkExactOnScratch(backend, table, split, definitions);
        for (auto column = split.entry.added.crbegin(); column != split.entry.added.crend();
             ++column)
            run(backend.handle(),
                QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                    .arg(backend.quoteTable(table), backend.quoteIdentifier(*column)));
        for (const QString& definition : definitions)
            run(backend.handle(), QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                                      .arg(backend.quoteTable(table), definition));
        if (!split.entry.dropped.isEmpty())
            restoreValues(backend, *file, table, split, keepGoing, stopped);
        if (!stopped && tableSchema(backend.handle(), table.name) != split.schemaBefore)
            refuse(QStringLiteral("The table %1 could not be put back exactly as it was before "
                                  "its split, so undo was not done. Nothing was changed.")
                       .arg(listed(table.name)));
    } catch (...) {
        rollBack(backend.handle());
        throw;
    }
    if (stopped) {
        rollBack(backend.handle());
        return false;
    }
    run(backend.handle(), QStringLiteral("COMMIT"));
    file->markUndone(table.name);
    return true;
}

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

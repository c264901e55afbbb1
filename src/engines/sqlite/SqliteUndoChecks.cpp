/*
 * Holds the checks an undo makes before it touches the database, and the small SQL helpers that
 * the keeping and the undo share. The kept split is taken from the undo file first. The live table
 * is then compared with it: its CREATE statement, its key columns, its record count and every new
 * column. The dropped columns' definitions are pulled from the CREATE statement of before the
 * split, and the revert is replayed on an in-memory copy to see whether it gives that statement
 * back byte for byte. Each refusal throws, so a caller that runs these in that order stops before
 * any change.
 */
#include "engines/sqlite/SqliteUndoChecks.h"

#include "engine/CutRuleJson.h"
#include "engine/Cutter.h"
#include "engine/EngineError.h"
#include "engines/sqlite/SqliteColumnDefs.h"
#include "engines/sqlite/SqliteRowText.h"
#include "engines/sqlite/SqliteStatement.h"

namespace tw::sqlite {

// Every refusal in this file ends here, as an EngineError NotSplittable carrying the message; it
// never returns.
[[noreturn]] void refuseUndo(const QString& why) {
    throw engine::EngineError(engine::ErrorNumber::NotSplittable, why);
}

// Steps the statement to its end and discards any rows, for DDL and other statements whose output
// is not read; errors come from SqliteStatement.
void runStatement(sqlite3* db, const QString& sql) {
    SqliteStatement statement(db, sql);
    while (statement.step()) {
    }
}

// The table name is matched without case, as SQLite matches table names; an empty QString comes
// back when no table matches.
QString tableSchema(sqlite3* db, const QString& table) {
    SqliteStatement find(db, QStringLiteral("SELECT sql FROM main.sqlite_schema WHERE type = "
                                            "'table' AND name = ?1 COLLATE NOCASE"));
    find.bindText(1, table);
    return find.step() ? find.text(0) : QString();
}

// The rowid alias alone when the table has one, otherwise the declared key columns;
// checkStillAsLeft compares this list with the kept keys.
QStringList identityKeys(const SqliteBackend::Identity& identity) {
    if (!identity.rowidAlias.isEmpty())
        return {identity.rowidAlias};
    return identity.keyColumns;
}

// Same choice as identityKeys, written as SQL: the backend's rowid expression, or each key column
// quoted.
QStringList keySql(SqliteBackend& backend, const SqliteBackend::Identity& identity) {
    if (!identity.rowidAlias.isEmpty())
        return {backend.rowidSql(identity)};
    QStringList keys;
    for (const QString& column : identity.keyColumns)
        keys << backend.quoteIdentifier(column);
    return keys;
}

// Used to put the kept names of the added columns into a SELECT, each one quoted by the backend.
QStringList quotedNames(SqliteBackend& backend, const QStringList& names) {
    QStringList out;
    for (const QString& name : names)
        out << backend.quoteIdentifier(name);
    return out;
}
namespace {

// For messages only: the name is wrapped in double quotes without escaping.
QString listed(const QString& table) {
    return QLatin1Char('"') + table + QLatin1Char('"');
}

} // namespace

// With no file (null) the lookup is skipped and the refusal is "nothing kept". With a file but no
// committed row, a pending row means the last run never reached completePending. A committed row
// already marked Undone is refused as well, so a split is undone at most once.
KeptSplit keptSplitOf(SqliteUndoFile* file, const engine::TableRef& table) {
    const std::optional<KeptSplit> split = file ? file->split(table.name) : std::nullopt;
    if (!split && file && file->split(table.name, true))
        refuseUndo(QStringLiteral("The last split of the table %1 was not committed, or keeping it "
                                  "for undo was cut short; it cannot be undone.")
                       .arg(listed(table.name)));
    if (!split)
        refuseUndo(
            QStringLiteral("No split of the table %1 is kept for undo.").arg(listed(table.name)));
    if (split->entry.state == engine::UndoEntry::State::Undone)
        refuseUndo(QStringLiteral("The last split of the table %1 has been undone already.")
                       .arg(listed(table.name)));
    return *split;
}

// Shared refusal for checkStillAsLeft; `what` names the difference that was found.
[[noreturn]] void changedSince(const QString& table, const QString& what) {
    refuseUndo(QStringLiteral("The table %1 has changed since its split (%2); undo would lose that "
                              "change, so it was not done. Nothing was changed.")
                   .arg(listed(table), what));
}

namespace {

// One record's new columns against the pieces of its value under the split's rule.
bool holdsItsPieces(const SqliteStatement& row, engine::Cutter& cutter,
                    std::vector<std::string_view>& pieces, std::string& converted) {
    // Column 0 is the split field's value, and columns 1.. are the added columns in the order of
    // entry.added; a blob is refused because only text is cut.
    sqlite3_value* value = sqlite3_column_value(row.handle(), 0);
    if (sqlite3_value_type(value) == SQLITE_BLOB)
        return false;
    // `converted` is reused across records and appendValueText appends, so it is emptied first.
    converted.clear();
    appendValueText(value, converted);
    // A value the rule can no longer cut cannot be the value the split cut.
    if (!cutter.cut(converted, pieces))
        return false;
    // More pieces than added columns means the value differs from the one that was split.
    const int added = row.columnCount() - 1;
    if (pieces.size() > std::size_t(added))
        return false;
    for (int k = 0; k < added; ++k) {
        sqlite3_value* stored = sqlite3_column_value(row.handle(), k + 1);
        // Example: 3 added columns, value cuts into 2 pieces: columns 1 and 2 must be TEXT equal
        // to the pieces, and column 3 must be NULL.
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

} // namespace

// Cheap checks come first (statement, key), then the kept rule is read, and only then is every
// record scanned.
void checkStillAsLeft(SqliteBackend& backend, const engine::TableRef& table,
                      const KeptSplit& split) {
    // Compared to the byte, so even a change of spacing in the CREATE statement counts as changed.
    if (tableSchema(backend.handle(), table.name) != split.schemaAfter)
        changedSince(table.name, QStringLiteral("its fields are not as the split left them"));
    if (identityKeys(backend.identityOf(table)) != split.keys)
        changedSince(table.name, QStringLiteral("its records are found by another key"));
    // A rule that does not parse, or no added columns, leaves nothing to check or revert against.
    const std::optional<engine::CutRule> rule = engine::cutRuleFromJson(split.rule);
    if (!rule || split.entry.added.isEmpty())
        refuseUndo(QStringLiteral("What the undo file keeps for the table %1 cannot be read; it "
                                  "cannot be undone.")
                       .arg(listed(table.name)));
    engine::Cutter cutter(*rule);
    // One full pass over the table, reading the split field and the added columns together.
    SqliteStatement read(backend.handle(),
                         QStringLiteral("SELECT %1, %2 FROM %3")
                             .arg(backend.quoteIdentifier(split.field),
                                  quotedNames(backend, split.entry.added).join(QLatin1String(", ")),
                                  backend.quoteTable(table)));
    std::vector<std::string_view> pieces;
    std::string converted;
    qint64 records = 0;
    while (read.step()) {
        // The count also numbers the record in the message, by read order, starting at 1.
        ++records;
        if (!holdsItsPieces(read, cutter, pieces, converted))
            changedSince(
                table.name,
                QStringLiteral("record %1 no longer holds the pieces of its value").arg(records));
    }
    // Counted after the scan: with 100 kept and 101 now, all 101 may hold their pieces, yet the
    // extra record is still refused.
    if (records != split.entry.records)
        changedSince(
            table.name,
            QStringLiteral("it had %1 records, it has %2").arg(split.entry.records).arg(records));
}

// If the old statement cannot be parsed, `items` is empty and the first dropped column is refused.
// The result follows the order of entry.dropped, which is the order revertColumns adds them back.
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
            refuseUndo(
                QStringLiteral("The field \"%1\" that the split dropped cannot be found in "
                               "the table's definition before the split; it cannot be undone.")
                    .arg(column));
    }
    return definitions;
}
// The added columns are dropped last-added first, then the dropped ones are re-added in order; ADD
// COLUMN appends at the end, which is why the result is checked against the old statement.
void revertColumns(SqliteBackend& backend, sqlite3* db, const engine::TableRef& table,
                   const KeptSplit& split, const QStringList& definitions) {
    for (auto column = split.entry.added.crbegin(); column != split.entry.added.crend(); ++column)
        runStatement(db, QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                             .arg(backend.quoteTable(table), backend.quoteIdentifier(*column)));
    for (const QString& definition : definitions)
        runStatement(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                             .arg(backend.quoteTable(table), definition));
}

// Tried on the CREATE statement alone, in a database in memory, so that the dry run knows it
// and the run refuses before it changes anything. Whether dropping the new columns and adding the
// dropped ones back from their definitions gives the table its CREATE statement of before the
// split, to the byte; tried on the statement alone, in a database in memory, so that the dry run
// knows it and the run refuses before it changes anything.
void checkExactOnScratch(SqliteBackend& backend, const engine::TableRef& table,
                         const KeptSplit& split, const QStringList& definitions) {
    // The scratch database is owned by SqliteHandle and closed when the function returns or
    // throws.
    sqlite3* raw = nullptr;
    if (sqlite3_open(":memory:", &raw) != SQLITE_OK)
        throwSqliteError(raw, SQLITE_CANTOPEN);
    const SqliteHandle scratch(raw);
    bool exact = false;
    // The statement is the table's own (checkStillAsLeft compared it with the database), and
    // only a CREATE TABLE is ever run from it.
    if (!split.schemaAfter.trimmed().startsWith(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive))
        refuseUndo(QStringLiteral("What the undo file keeps for the table cannot be read."));
    // Any EngineError while building or altering the scratch table counts as not exact and ends in
    // the refusal below; other exceptions pass through.
    try {
        runStatement(scratch.get(), split.schemaAfter);
        revertColumns(backend, scratch.get(), table, split, definitions);
        // Read back from the scratch database, not from the real one.
        exact = tableSchema(scratch.get(), table.name) == split.schemaBefore;
    } catch (const engine::EngineError&) {
        exact = false;
    }
    if (!exact)
        refuseUndo(QStringLiteral("The table %1 cannot be put back exactly as it was before its "
                                  "split (the fields that split dropped were not the last ones, or "
                                  "SQLite will not add them back as they were), so undo is not "
                                  "done. Nothing was changed.")
                       .arg(listed(table.name)));
}

} // namespace tw::sqlite

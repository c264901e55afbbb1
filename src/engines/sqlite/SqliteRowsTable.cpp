/*
 * Builds a new table with one row for each piece of one column's values, keyed by the source
 * record's identity plus the piece's position. rowsIdentityOf chooses that identity: the declared
 * primary key, with each column's type reduced to an affinity or STRICT word, or else the source
 * rowid. rowsTableObstacle refuses a reserved or taken name, a table without a usable identity, or
 * clashing column names before anything changes. writeRowsTable checks that again, creates the
 * table, reads each source record once and inserts one row per piece, binding the key values
 * exactly as they were read.
 */
#include "engines/sqlite/SqliteRowsTable.h"

#include "engine/EngineError.h"
#include "engines/sqlite/SqlitePrimaryKey.h"
#include "engines/sqlite/SqliteRowText.h"
#include "engines/sqlite/SqliteStatement.h"
#include "engines/sqlite/SqliteWriteSession.h"

namespace tw::sqlite {

namespace {

// Only key columns not declared NOT NULL are tested. For example, a key (a NOT NULL, b) tests just
// "b IS NULL". When every key column is NOT NULL, no query runs and the answer is false.
bool anyNull(SqliteBackend& backend, const engine::TableRef& table,
             const std::vector<KeyColumn>& key) {
    QStringList tests;
    for (const KeyColumn& column : key)
        if (!column.notNull)
            tests << backend.quoteIdentifier(column.name) + QStringLiteral(" IS NULL");
    if (tests.isEmpty())
        return false;
    SqliteStatement nulls(backend.handle(),
                          QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
                              .arg(backend.quoteTable(table), tests.join(QLatin1String(" OR "))));
    return nulls.step();
}

// The type a key column is declared with in the new table: the source's affinity, by SQLite's
// own rules, so that each key value is stored as it was; a STRICT table's type as it is (one of
// a few words). A declared type is never copied as text: a file's schema may hold any text
// there, and none of it belongs in a statement of ours.
QString keyType(const QString& declared, bool strict) {
    // Upper-cased so that the matches below ignore case.
    const QString type = declared.toUpper();
    if (strict) {
        // A STRICT declared type must be exactly one of these words. Anything else, for example
        // "INT " with a trailing space, becomes ANY.
        for (const char* word : {"INT", "INTEGER", "REAL", "TEXT", "BLOB", "ANY"})
            if (type == QLatin1String(word))
                return type;
        return QStringLiteral("ANY");
    }
    // The tests run in SQLite's affinity order, so the first match wins. For example, "FLOATING
    // POINT" holds "INT" and becomes INTEGER, not REAL.
    if (type.contains(QLatin1String("INT")))
        return QStringLiteral("INTEGER");
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
        type.contains(QLatin1String("TEXT")))
        return QStringLiteral("TEXT");
    // A column declared with no type has BLOB affinity, which keeps each value as it was stored.
    if (type.contains(QLatin1String("BLOB")) || type.trimmed().isEmpty())
        return QStringLiteral("BLOB");
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
        type.contains(QLatin1String("DOUB")))
        return QStringLiteral("REAL");
    // Anything left, such as "DECIMAL(10,2)" or "BOOLEAN", gets NUMERIC affinity.
    return QStringLiteral("NUMERIC");
}

// A table not found in the main schema counts as not STRICT.
bool isStrict(sqlite3* db, const QString& table) {
    SqliteStatement list(
        db, QStringLiteral("SELECT strict FROM pragma_table_list(?1) WHERE schema = 'main'"));
    list.bindText(1, table);
    return list.step() && list.int64(0) != 0;
}

// NOCASE makes "Pieces" collide with an existing "pieces".
bool nameTaken(sqlite3* db, const QString& name) {
    // Tables, views, indexes and triggers share one name space in a schema.
    SqliteStatement find(db, QStringLiteral("SELECT 1 FROM main.sqlite_schema WHERE name = ?1 "
                                            "COLLATE NOCASE"));
    find.bindText(1, name);
    return find.step();
}

// The columns are the identity columns, in order with their chosen types, then the position and
// then the label. The primary key is the identity plus the position, so each record's piece number
// appears once. insertSql depends on this column order.
QString newTableSql(SqliteBackend& backend, const engine::TableRef& source,
                    const engine::RowsTableWork& work, const RowsIdentity& identity) {
    QStringList columns, key;
    for (qsizetype k = 0; k < identity.names.size(); ++k) {
        const QString name = backend.quoteIdentifier(identity.names.at(k));
        columns << name + QLatin1Char(' ') + identity.types.at(k);
        key << name;
    }
    const QString position = backend.quoteIdentifier(engine::positionColumn);
    columns << position + QStringLiteral(" INTEGER NOT NULL");
    columns << backend.quoteIdentifier(work.label) + QStringLiteral(" TEXT");
    key << position;
    // A STRICT source's key values keep their types only in a STRICT table.
    return QStringLiteral("CREATE TABLE main.%1 (%2, PRIMARY KEY (%3))%4")
        .arg(backend.quoteIdentifier(work.table), columns.join(QLatin1String(", ")),
             key.join(QLatin1String(", ")),
             isStrict(backend.handle(), source.name) ? QStringLiteral(" STRICT") : QString());
}

// Gives keyCount + 2 numbered places: with two key columns, ?1 and ?2 are the key, ?3 the position
// and ?4 the piece.
QString insertSql(SqliteBackend& backend, const engine::RowsTableWork& work, int keyCount) {
    QStringList places;
    for (int k = 1; k <= keyCount + 2; ++k)
        places << QLatin1Char('?') + QString::number(k);
    return QStringLiteral("INSERT INTO main.%1 VALUES (%2)")
        .arg(backend.quoteIdentifier(work.table), places.join(QLatin1String(", ")));
}

// Steps until SQLite reports no more rows, and throws away any rows it returns.
void run(sqlite3* db, const QString& sql) {
    SqliteStatement statement(db, sql);
    while (statement.step()) {
    }
}

} // namespace

RowsIdentity rowsIdentityOf(SqliteBackend& backend, const engine::TableRef& table) {
    // Runs first, so a table that identityOf refuses is refused here with that same error.
    const SqliteBackend::Identity identity = backend.identityOf(table); // refuses what it must
    const std::vector<KeyColumn> key = declaredPrimaryKey(backend.handle(), table.name);
    const bool strict = isStrict(backend.handle(), table.name);
    RowsIdentity rows;
    // When the backend's identity is a key, the declared key is used as it is. When that identity
    // is a rowid alias, the declared key is used only if no record has a Null in it. Otherwise the
    // source rowid becomes the single INTEGER key column.
    if (!key.empty() && (identity.rowidAlias.isEmpty() || !anyNull(backend, table, key))) {
        for (const KeyColumn& column : key) {
            rows.names << column.name;
            rows.types << keyType(column.type, strict);
            rows.selected << backend.quoteIdentifier(column.name);
        }
        return rows;
    }
    rows.names << engine::sourceRowidColumn;
    rows.types << QStringLiteral("INTEGER");
    rows.selected << backend.rowidSql(identity);
    return rows;
}

std::optional<QString> rowsTableObstacle(SqliteBackend& backend, const engine::TableRef& source,
                                         const engine::RowsTableWork& work) {
    // Checked without regard to case, so "SQLITE_x" is refused as well.
    if (work.table.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        return QStringLiteral("SQLite keeps names that begin with \"sqlite_\" for itself; please "
                              "choose another name for the new table. Nothing was changed.");
    if (nameTaken(backend.handle(), work.table))
        return engine::rowsTableTaken(work.table);
    QStringList names;
    // Only a NotSplittable refusal becomes a message to show the user; any other engine error goes
    // on to the caller.
    try {
        names = rowsIdentityOf(backend, source).names;
    } catch (const engine::EngineError& error) {
        if (error.number() != engine::ErrorNumber::NotSplittable)
            throw;
        return error.description();
    }
    // Every pair among the key names, the position column and the label is compared with the
    // backend's own identifier rule. The later name of the first clashing pair is reported.
    names << engine::positionColumn << work.label;
    for (qsizetype a = 0; a < names.size(); ++a)
        for (qsizetype b = a + 1; b < names.size(); ++b)
            if (backend.sameIdentifier(names.at(a), names.at(b)))
                return engine::rowsTableNameClash(names.at(b));
    return std::nullopt;
}

engine::RowsTableApplied writeRowsTable(SqliteBackend& backend, const engine::TableRef& source,
                                        const engine::RowsTableWork& work,
                                        engine::SplitProgress& progress) {
    // Nothing is created while a refusal stands.
    if (const std::optional<QString> refusal = rowsTableObstacle(backend, source, work))
        throw engine::EngineError(engine::ErrorNumber::NotSplittable, *refusal);
    const RowsIdentity identity = rowsIdentityOf(backend, source);
    sqlite3* db = backend.handle();
    // The table must exist before the insert below can be prepared against it.
    run(db, newTableSql(backend, source, work, identity));
    const int keys = int(identity.selected.size());
    SqliteStatement insert(db, insertSql(backend, work, keys));
    // The key expressions come first and the field last, so the field's value sits at column index
    // keys.
    SqliteStatement read(db,
                         QStringLiteral("SELECT %1, %2 FROM %3")
                             .arg(identity.selected.join(QLatin1String(", ")),
                                  backend.quoteIdentifier(work.field), backend.quoteTable(source)));
    engine::RowsTableApplied applied;
    std::vector<std::string_view> pieces;
    std::string converted;
    while (read.step()) {
        sqlite3_value* value = sqlite3_column_value(read.handle(), keys);
        std::string_view text;
        if (sqlite3_value_type(value) == SQLITE_TEXT) {
            text = valueUtf8(value);
        } else {
            // No key is formatted here, so the record is named by its 1-based place in the read.
            // For example, the third record is "record 3".
            if (sqlite3_value_type(value) == SQLITE_BLOB)
                throw engine::EngineError(
                    engine::ErrorNumber::NotSplittable,
                    binaryValueMessage(work.field,
                                       QStringLiteral("record %1").arg(applied.records + 1)));
            // Numbers are written out as text; a Null gives empty text, and the cut decides what
            // that yields.
            converted.clear();
            appendValueText(value, converted);
            text = converted;
        }
        // The pieces are views into text, so they stay valid only while the current row and the
        // converted buffer are unchanged.
        if (!work.cut(text, pieces))
            throw engine::EngineError(
                engine::ErrorNumber::NotSplittable,
                engine::uncutReasonOf(QStringLiteral("record %1").arg(applied.records + 1)));
        // A record that cuts into no pieces inserts no rows, but it is still counted below.
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            // The source's key values are bound as they were read, keeping their type and bytes.
            for (int c = 0; c < keys; ++c)
                sqlite3_bind_value(insert.handle(), c + 1, sqlite3_column_value(read.handle(), c));
            // Positions start at 1: pieces "a", "b" and "c" get 1, 2 and 3.
            insert.bindInt(keys + 1, qint64(k + 1));
            // The piece lies in the value read, which stays put until the next row is read.
            sqlite3_bind_text(insert.handle(), keys + 2, pieces[k].data(), int(pieces[k].size()),
                              SQLITE_STATIC);
            insert.step();
            // The reset lets the same insert run again for the next piece.
            insert.reset();
            ++applied.rows;
        }
        progress.recordDone(++applied.records);
        // Progress gets no written record to show. A false answer ends the loop with stopped set,
        // and returns the counts reached so far.
        if (!progress.pause(nullptr)) {
            applied.stopped = true;
            break;
        }
    }
    return applied;
}

} // namespace tw::sqlite

// What the split's column changes would meet, found without changing the file: the table must
// have a true identity, and the columns to drop and add must pass SQLite's own rules. SQLite
// refuses to drop a column that an index, a key, a UNIQUE or CHECK constraint, a view, a
// trigger or a generated column uses; rather than restate those rules, the changes are tried on
// a copy of the schema alone, in memory, where nothing of the file can change.
#include "engine/EngineError.h"
#include "engines/sqlite/SqliteBackend.h"
#include "engines/sqlite/SqliteStatement.h"

namespace tw::sqlite {

namespace {

// A private in-memory database that takes no file, no attachment and no extension.
SqliteHandle schemaScratch() {
    sqlite3* opened = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(":memory:", &opened, flags, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(opened);
        return nullptr;
    }
    SqliteHandle scratch(opened);
    sqlite3_limit(opened, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_db_config(opened, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(opened, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    return scratch;
}

// Creates the file's tables, indexes, views and triggers in `scratch`, in the file's order.
// False when some part of the schema cannot be made there (a virtual table whose module only
// the file's own programs have, say): then nothing can be told beforehand.
bool copySchema(sqlite3* file, sqlite3* scratch) {
    QStringList shadow; // made by their virtual table, not on their own
    SqliteStatement kinds(file, QStringLiteral("SELECT name FROM pragma_table_list "
                                               "WHERE schema = 'main' AND type = 'shadow'"));
    while (kinds.step())
        shadow << kinds.text(0);
    SqliteStatement schema(file, QStringLiteral("SELECT name, sql FROM main.sqlite_schema "
                                                "WHERE sql IS NOT NULL ORDER BY rowid"));
    try {
        while (schema.step()) {
            const QString name = schema.text(0);
            const QString sql = schema.text(1);
            if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) ||
                shadow.contains(name))
                continue;
            if (!sql.trimmed().startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive))
                return false;
            SqliteStatement create(scratch, sql); // one statement only
            while (create.step()) {
            }
        }
    } catch (const engine::EngineError&) {
        return false;
    }
    return true;
}

} // namespace

std::optional<QString> SqliteBackend::splitObstacle(const engine::TableRef& table,
                                                    const QStringList& drop, const QStringList&) {
    try {
        identityOf(table);
    } catch (const engine::EngineError& error) {
        if (error.number() != engine::ErrorNumber::NotSplittable)
            throw;
        return error.description();
    }
    // Adding a text column to a table that holds fewer than the column limit cannot fail once
    // its name is free; only the drops need trying. Each change costs a parse of the schema, so
    // trying the adds too would double the cost of a split into 2,000 columns.
    if (drop.isEmpty())
        return std::nullopt;
    const SqliteHandle scratch = schemaScratch();
    if (!scratch || !copySchema(handle(), scratch.get()))
        return std::nullopt; // the run's own transaction still undoes a refused change
    const QString quoted = quoteTable(table);
    const QString type = textColumnType(table);
    for (const QString& column : drop) {
        const QString name = quoteIdentifier(column);
        try {
            for (const QString& sql :
                 {QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quoted, name),
                  QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(quoted, name, type)}) {
                SqliteStatement change(scratch.get(), sql);
                while (change.step()) {
                }
            }
        } catch (const engine::EngineError& error) {
            return QStringLiteral("The split would drop the column \"%1\" of the table \"%2\" "
                                  "and add it again, and SQLite refuses that: %3. Choose another "
                                  "label, or remove what uses the column first. Nothing was "
                                  "changed.")
                .arg(column, table.name, error.description());
        }
    }
    return std::nullopt;
}

} // namespace tw::sqlite

// How the split finds each record again. A write must reach exactly the record it is for, so a
// table qualifies only with an identity that no two records share: the rowid, or a primary key
// that is unique and never Null. Every column list here is table_xinfo's, which includes the
// generated columns that could hide a rowid name.
#include "engine/EngineError.h"
#include "engine/ValueText.h"
#include "engines/sqlite/SqliteBackend.h"
#include "engines/sqlite/SqlitePrimaryKey.h"
#include "engines/sqlite/SqliteStatement.h"

#include <algorithm>

namespace tw::sqlite {

namespace {

bool withoutRowid(sqlite3* db, const QString& table) {
    SqliteStatement list(
        db, QStringLiteral("SELECT wr FROM pragma_table_list(?1) WHERE schema = 'main'"));
    list.bindText(1, table);
    if (!list.step())
        throw engine::EngineError(engine::ErrorNumber::TableNotFound,
                                  QStringLiteral("The table '%1' does not exist.").arg(table));
    return list.int64(0) != 0;
}

QStringList columnNames(sqlite3* db, const QString& table) {
    SqliteStatement info(db, QStringLiteral("SELECT name FROM pragma_table_xinfo(?1, 'main')"));
    info.bindText(1, table);
    QStringList names;
    while (info.step())
        names << info.text(0);
    return names;
}

// An INTEGER PRIMARY KEY is the rowid itself and has no index of its own; any other primary key
// of a rowid table is kept in an index that SQLite makes for it.
bool keyHasOwnIndex(sqlite3* db, const QString& table) {
    SqliteStatement list(
        db, QStringLiteral("SELECT 1 FROM pragma_index_list(?1, 'main') WHERE origin = 'pk'"));
    list.bindText(1, table);
    return list.step();
}

[[noreturn]] void refuseIdentity(const QString& table, const QString& why) {
    throw engine::EngineError(
        engine::ErrorNumber::NotSplittable,
        QStringLiteral("The records of the table \"%1\" cannot be told apart: %2. "
                       "The split writes each record by its identity, so it cannot "
                       "split this table. Nothing was changed.")
            .arg(table, why));
}

} // namespace

SqliteBackend::Identity SqliteBackend::identityOf(const engine::TableRef& ref) {
    const QString table = ref.name;
    const QString quoted = quoteTable(ref);
    const bool rowidTable = !withoutRowid(handle(), table);
    const std::vector<KeyColumn> key = declaredPrimaryKey(handle(), table);
    Identity identity;
    if (rowidTable) {
        const QStringList names = columnNames(handle(), table);
        for (const char* alias : {"rowid", "_rowid_", "oid"}) {
            const QString name = QLatin1String(alias);
            const bool taken = std::any_of(names.begin(), names.end(), [&](const QString& column) {
                return sameIdentifier(column, name);
            });
            if (!taken) {
                identity.rowidAlias = name;
                return identity;
            }
        }
        if (key.size() == 1 && !keyHasOwnIndex(handle(), table)) {
            identity.rowidAlias = key.front().name;
            identity.rowidIsColumn = true;
            return identity;
        }
    }
    if (key.empty())
        refuseIdentity(table, QStringLiteral("it has no primary key, and columns named rowid, "
                                             "_rowid_ and oid hide its rowid"));
    QStringList nullable;
    for (const KeyColumn& column : key) {
        identity.keyColumns << column.name;
        // Only a rowid table's primary key may hold Null (an old SQLite rule kept for files).
        if (rowidTable && !column.notNull)
            nullable << quoteIdentifier(column.name) + QStringLiteral(" IS NULL");
    }
    if (!nullable.isEmpty()) {
        SqliteStatement nulls(handle(), QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
                                            .arg(quoted, nullable.join(QLatin1String(" OR "))));
        if (nulls.step())
            refuseIdentity(table, QStringLiteral("its primary key is Null in some records, and "
                                                 "columns named rowid, _rowid_ and oid hide its "
                                                 "rowid"));
    }
    return identity;
}

QString SqliteBackend::rowidSql(const Identity& identity) const {
    return identity.rowidIsColumn ? quoteIdentifier(identity.rowidAlias) : identity.rowidAlias;
}

QString SqliteBackend::recordName(const Identity& identity, const QVariantList& key) const {
    const QStringList names =
        identity.rowidAlias.isEmpty() ? identity.keyColumns : QStringList{identity.rowidAlias};
    QStringList parts;
    for (qsizetype k = 0; k < names.size() && k < key.size(); ++k) {
        const QVariant& value = key.at(k);
        QString shown = value.isNull() ? QStringLiteral("Null") : engine::valueText(value);
        if (value.typeId() == QMetaType::QString)
            shown = QLatin1Char('\'') + shown + QLatin1Char('\'');
        parts << names.at(k) + QStringLiteral(" = ") + shown;
    }
    return QStringLiteral("the record with ") + parts.join(QLatin1String(", "));
}

} // namespace tw::sqlite

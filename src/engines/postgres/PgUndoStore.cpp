/*
 * Keeps the record of splits for undo inside the database, in the schema tarrowind_undo. Its table
 * splits holds one row per table oid, with a state word and a compact JSON document of the whole
 * PgKeptSplit. Each split that kept values also has its own kept_<oid> table beside it. Before
 * anything is written or read, storeFacts checks that the schema and the list belong to the
 * current role and that no other role may create in the schema; when they do not, readers see
 * nothing and prepareUndoStore refuses. keepSplit replaces any earlier record of the same table,
 * setKeptState rewrites one, and forgetKeptSplit removes it together with its values.
 */
#include "engines/postgres/PgUndoStore.h"

#include "engine/EngineError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tw::pg {

namespace {

// The name is schema-qualified, so it does not depend on the search path.
const QLatin1String splitsTable("tarrowind_undo.splits");

QJsonArray jsonOf(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

QStringList listOf(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list << item.toString();
    return list;
}

// records is stored as a JSON number, a double, which is exact up to 2^53. when keeps
// milliseconds.
QByteArray documentOf(const PgKeptSplit& split) {
    QJsonObject kept;
    kept[QStringLiteral("schema")] = split.table.schema;
    kept[QStringLiteral("name")] = split.table.name;
    kept[QStringLiteral("listed")] = split.entry.table;
    kept[QStringLiteral("when")] = split.entry.when.toString(Qt::ISODateWithMs);
    kept[QStringLiteral("added")] = jsonOf(split.entry.added);
    kept[QStringLiteral("dropped")] = jsonOf(split.entry.dropped);
    kept[QStringLiteral("records")] = double(split.entry.records);
    kept[QStringLiteral("field")] = split.field;
    kept[QStringLiteral("rule")] = QString::fromUtf8(split.rule);
    kept[QStringLiteral("keys")] = jsonOf(split.keys);
    kept[QStringLiteral("tail")] = jsonOf(split.tail);
    kept[QStringLiteral("before")] = jsonOf(split.shapeBefore);
    kept[QStringLiteral("after")] = jsonOf(split.shapeAfter);
    kept[QStringLiteral("values")] = split.valuesKept;
    return QJsonDocument(kept).toJson(QJsonDocument::Compact);
}

// nullopt for a row this program did not write.
std::optional<PgKeptSplit> splitOf(unsigned tableOid, const QString& state,
                                   const QByteArray& document) {
    // Invalid JSON gives an empty object here, which counts as not written by this program.
    // Missing keys read as empty strings, empty lists, false and 0.
    const QJsonObject kept = QJsonDocument::fromJson(document).object();
    const std::optional<engine::UndoEntry::State> known = engine::undoStateFromWord(state);
    if (!known || kept.isEmpty())
        return std::nullopt;
    PgKeptSplit split;
    split.tableOid = tableOid;
    split.table = {kept[QStringLiteral("schema")].toString(),
                   kept[QStringLiteral("name")].toString()};
    split.entry = {
        kept[QStringLiteral("listed")].toString(),
        *known,
        QDateTime::fromString(kept[QStringLiteral("when")].toString(), Qt::ISODateWithMs),
        listOf(kept[QStringLiteral("added")]),
        listOf(kept[QStringLiteral("dropped")]),
        qint64(kept[QStringLiteral("records")].toDouble())};
    split.field = kept[QStringLiteral("field")].toString();
    split.rule = kept[QStringLiteral("rule")].toString().toUtf8();
    split.keys = listOf(kept[QStringLiteral("keys")]);
    split.tail = listOf(kept[QStringLiteral("tail")]);
    split.shapeBefore = listOf(kept[QStringLiteral("before")]);
    split.shapeAfter = listOf(kept[QStringLiteral("after")]);
    split.valuesKept = kept[QStringLiteral("values")].toBool();
    return split;
}

QByteArray oidText(unsigned oid) {
    return QByteArray::number(oid);
}

// Whether the schema exists; whether it is ours alone (owned by this role, no other role may
// create in it, and its list is a table of ours).
struct StoreFacts {
    bool exists = false;
    bool ours = false;
    // hasList is true for any relation named splits in the schema, even one that is not ours, in
    // which case ours is false.
    bool hasList = false;
};

StoreFacts storeFacts(PgConnection& connection) {
    // There is one row when the schema exists. Column 0 is true when the current role owns the
    // schema and no other grantee holds CREATE on it. Column 1 is NULL when nothing named splits
    // is in the schema; otherwise it says whether that relation is an ordinary table owned by the
    // role.
    const PgResult found = connection.exec(QStringLiteral(
        "SELECT n.nspowner OPERATOR(pg_catalog.=) r.oid AND NOT EXISTS (SELECT 1 FROM "
        "pg_catalog.aclexplode(n.nspacl) a WHERE a.grantee OPERATOR(pg_catalog.<>) n.nspowner AND "
        "a.privilege_type OPERATOR(pg_catalog.=) 'CREATE'), (SELECT c.relowner "
        "OPERATOR(pg_catalog.=) r.oid AND c.relkind OPERATOR(pg_catalog.=) 'r' FROM "
        "pg_catalog.pg_class c WHERE c.relnamespace OPERATOR(pg_catalog.=) n.oid AND c.relname "
        "OPERATOR(pg_catalog.=) 'splits') FROM pg_catalog.pg_namespace n, pg_catalog.pg_roles r "
        "WHERE n.nspname OPERATOR(pg_catalog.=) 'tarrowind_undo' AND r.rolname "
        "OPERATOR(pg_catalog.=) CURRENT_USER"));
    // No row means no schema, so every fact stays false.
    if (found.rows() == 0)
        return {};
    const bool listOurs = found.bytes(0, 1) == "t";
    // A missing list does not make the schema foreign, since prepareUndoStore can still create it.
    // Example: our own schema holding a view named splits gives exists and hasList true but ours
    // false, which refuses.
    return {true, found.bytes(0, 0) == "t" && (found.isNull(0, 1) || listOurs),
            !found.isNull(0, 1)};
}

[[noreturn]] void refuseStore() {
    throw engine::EngineError(
        engine::ErrorNumber::NotSplittable,
        QStringLiteral("the schema tarrowind_undo of this database belongs to another role, or "
                       "another role may create objects in it, so the split is not kept there."));
}

} // namespace

// Creates the schema and the list as needed inside the caller's transaction, so they roll back
// with it.
void prepareUndoStore(PgConnection& connection) {
    StoreFacts facts = storeFacts(connection);
    if (!facts.exists)
        connection.exec(QStringLiteral("CREATE SCHEMA tarrowind_undo"));
    else if (!facts.ours)
        refuseStore();
    if (!facts.hasList)
        connection.exec(QStringLiteral("CREATE TABLE ") + splitsTable +
                        QStringLiteral(" (table_oid pg_catalog.oid PRIMARY KEY, state "
                                       "pg_catalog.text NOT NULL, kept pg_catalog.text NOT NULL)"));
    // The facts are read again after creating, so new objects must pass the same test as existing
    // ones before anything is kept in them.
    facts = storeFacts(connection);
    if (!facts.ours || !facts.hasList)
        refuseStore();
}

// Readers and forgetKeptSplit ask this first and then act as if nothing were kept, rather than
// read or drop in a schema another role controls.
bool undoStoreUsable(PgConnection& connection) {
    const StoreFacts facts = storeFacts(connection);
    return facts.ours && facts.hasList;
}

// Example: oid 16384 gives tarrowind_undo.kept_16384. Because the name comes from the oid, it does
// not change when the table is renamed.
QString keptValuesTable(unsigned tableOid) {
    return QStringLiteral("tarrowind_undo.kept_") + QString::number(tableOid);
}

std::optional<PgKeptSplit> keptSplit(PgConnection& connection, unsigned tableOid) {
    if (!undoStoreUsable(connection))
        return std::nullopt;
    // table_oid is the primary key, so this finds at most one row.
    const PgResult found =
        connection.exec(QStringLiteral("SELECT state, kept FROM ") + splitsTable +
                            QStringLiteral(" WHERE table_oid OPERATOR(pg_catalog.=) $1"),
                        {oidText(tableOid)});
    if (found.rows() == 0)
        return std::nullopt;
    // The result may still be nullopt, for a row this program did not write.
    return splitOf(tableOid, found.text(0, 0), found.bytes(0, 1));
}

std::vector<PgKeptSplit> keptSplits(PgConnection& connection) {
    std::vector<PgKeptSplit> splits;
    if (!undoStoreUsable(connection))
        return splits;
    // Rows come ordered by oid, and rows that splitOf rejects are skipped.
    const PgResult found = connection.exec(QStringLiteral("SELECT table_oid, state, kept FROM ") +
                                           splitsTable + QStringLiteral(" ORDER BY 1"));
    for (int row = 0; row < found.rows(); ++row)
        if (const std::optional<PgKeptSplit> split =
                splitOf(unsigned(found.int64(row, 0)), found.text(row, 1), found.bytes(row, 2)))
            splits.push_back(*split);
    return splits;
}

void keepSplit(PgConnection& connection, const PgKeptSplit& split) {
    // Forgetting first drops any earlier kept values table as well, so the insert never meets the
    // oid's old row and no stale copy stays behind.
    forgetKeptSplit(connection, split.tableOid);
    connection.exec(QStringLiteral("INSERT INTO ") + splitsTable +
                        QStringLiteral(" VALUES ($1::pg_catalog.oid, $2, $3)"),
                    {oidText(split.tableOid), engine::undoStateWord(split.entry.state).toUtf8(),
                     documentOf(split)});
}

void setKeptState(PgConnection& connection, unsigned tableOid, engine::UndoEntry::State state,
                  const QStringList& shapeAfter) {
    // Reads the whole document, changes it and writes it back. When no split is kept, nothing is
    // updated.
    std::optional<PgKeptSplit> split = keptSplit(connection, tableOid);
    if (!split)
        return;
    split->entry.state = state;
    // An empty shape keeps the stored one, so undoLastSplit can set Undone without passing a
    // shape.
    if (!shapeAfter.isEmpty())
        split->shapeAfter = shapeAfter;
    connection.exec(QStringLiteral("UPDATE ") + splitsTable +
                        QStringLiteral(" SET state = $2, kept = $3 WHERE table_oid "
                                       "OPERATOR(pg_catalog.=) $1::pg_catalog.oid"),
                    {oidText(tableOid), engine::undoStateWord(state).toUtf8(), documentOf(*split)});
}

bool forgetKeptSplit(PgConnection& connection, unsigned tableOid) {
    if (!undoStoreUsable(connection))
        return false;
    // The values table is dropped even when no row is listed, so a copy left without its row also
    // goes.
    connection.exec(QStringLiteral("DROP TABLE IF EXISTS ") + keptValuesTable(tableOid));
    // Returns true only when a listed row was deleted.
    return connection
               .exec(QStringLiteral("DELETE FROM ") + splitsTable +
                         QStringLiteral(" WHERE table_oid OPERATOR(pg_catalog.=) $1"),
                     {oidText(tableOid)})
               .affected() > 0;
}

// Returns one tab-joined line per live user column, in attnum order: name, formatted type, NOT
// NULL, collation oid, has-default, identity and generated, each as text. attnum > 0 leaves out
// system columns. Any difference in order, type or these flags makes two shapes differ.
QStringList columnShape(PgConnection& connection, unsigned tableOid) {
    const PgResult columns = connection.exec(
        QStringLiteral(
            "SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), "
            "a.attnotnull::pg_catalog.text, a.attcollation::pg_catalog.text, "
            "a.atthasdef::pg_catalog.text, a.attidentity::pg_catalog.text, "
            "a.attgenerated::pg_catalog.text FROM pg_catalog.pg_attribute a WHERE a.attrelid "
            "OPERATOR(pg_catalog.=) $1::pg_catalog.oid AND a.attnum OPERATOR(pg_catalog.>) 0 AND "
            "NOT a.attisdropped ORDER BY a.attnum"),
        {oidText(tableOid)});
    QStringList shape;
    for (int row = 0; row < columns.rows(); ++row) {
        QStringList parts;
        for (int c = 0; c < columns.columns(); ++c)
            parts << columns.text(row, c);
        shape << parts.join(QLatin1Char('\t'));
    }
    return shape;
}

} // namespace tw::pg

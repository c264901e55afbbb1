/*
 * Decides, before a split changes anything, whether the server would refuse it or quietly do
 * something other than asked, giving a message for the user or nullopt. splitObstacle runs the
 * checks in a fixed order and returns the first refusal: the relation's kind, then row security,
 * name length, column count, dependents of columns to drop, and the columns of inheriting tables.
 * Every check past the first works from the table's oid, passed as a text parameter. The queries
 * name their operators and functions through pg_catalog, so the session's search path chooses none
 * of them.
 */
#include "engines/postgres/PgSplitChecks.h"

#include "engines/postgres/PgCatalogue.h"

#include <QByteArrayList>

namespace tw::pg {

namespace {

// Wraps listedName's text in double quotes for the messages.
QString listed(const PgTableName& table) {
    return QLatin1Char('"') + listedName(table, false) + QLatin1Char('"');
}

// A text[] parameter of names, each one quoted as an array element.
QByteArray nameArray(const QStringList& names) {
    QByteArrayList elements;
    for (const QString& name : names) {
        QByteArray element = name.toUtf8();
        // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes
        // are not doubled again: the names a"b and c\d give {"a\"b","c\\d"}.
        element.replace("\\", "\\\\").replace("\"", "\\\"");
        elements << '"' + element + '"';
    }
    return '{' + elements.join(',') + '}';
}

// The table and every table that inherits from it, partitions included, at any depth.
const char* const familyOf = "WITH RECURSIVE family(oid) AS (SELECT $1::pg_catalog.oid UNION "
                             "SELECT i.inhrelid FROM pg_catalog.pg_inherits i JOIN family "
                             "ON i.inhparent OPERATOR(pg_catalog.=) family.oid) ";

// The server answers the boolean as the text "t" or "f"; any answer but "t" lets the split go on.
std::optional<QString> securityInTheWay(PgConnection& connection, const QByteArray& oid,
                                        const PgTableName& table) {
    const PgResult active = connection.exec(
        QStringLiteral("SELECT pg_catalog.row_security_active($1::pg_catalog.oid)"), {oid});
    if (active.bytes(0, 0) != "t")
        return std::nullopt;
    return QStringLiteral("Row-level security applies to you on the table ") + listed(table) +
           QStringLiteral(": the split would see only some of its records. Nothing was "
                          "changed. Split it as its owner with row security off (or as a role "
                          "that bypasses it).");
}

std::optional<QString> namesTooLong(PgConnection& connection, const QStringList& add) {
    // The setting comes back as text and is read as a number; the limit is in bytes, so a name is
    // measured in its UTF-8 bytes, not in characters.
    const int limit = int(connection
                              .exec(QStringLiteral("SELECT pg_catalog.current_setting("
                                                   "'max_identifier_length')"))
                              .int64(0, 0));
    // Only the first name over the limit is named in the message.
    for (const QString& name : add)
        if (name.toUtf8().size() > limit)
            return QStringLiteral("The new field name \"") + name +
                   QStringLiteral("\" is longer than the server's limit of ") +
                   QString::number(limit) +
                   QStringLiteral(" bytes, and the server would cut it. Nothing was changed. "
                                  "Please choose a shorter label.");
    return std::nullopt;
}

// Dropped columns keep their place until the table is rewritten, and the server counts them.
std::optional<QString> tooManyColumns(PgConnection& connection, const QByteArray& oid,
                                      const QStringList& add) {
    // Dropped columns are counted too, since no attisdropped filter is applied, and the widest
    // relation of the family decides, as columns added to the table are added to the tables that
    // inherit from it as well.
    const PgResult widest = connection.exec(
        QLatin1String(familyOf) +
            QStringLiteral("SELECT pg_catalog.max(n) FROM (SELECT pg_catalog.count(*) AS n "
                           "FROM pg_catalog.pg_attribute a JOIN family "
                           "ON a.attrelid OPERATOR(pg_catalog.=) family.oid "
                           "WHERE a.attnum OPERATOR(pg_catalog.>) 0 GROUP BY a.attrelid) w"),
        {oid});
    const qint64 present = widest.int64(0, 0);
    // For example 1590 places in use plus 11 new fields is 1601, which is refused; exactly 1600
    // passes.
    if (present + add.size() <= 1600)
        return std::nullopt;
    return QStringLiteral("The split would need ") + QString::number(add.size()) +
           QStringLiteral(" new fields, but the table already uses ") + QString::number(present) +
           QStringLiteral(" of the server's 1600 column places (dropped columns keep theirs "
                          "until the table is rewritten, by VACUUM FULL for one). Nothing was "
                          "changed.");
}

// Objects that would go with a dropped column: its own default goes with it, nothing else.
std::optional<QString> dependentsInTheWay(PgConnection& connection, const QByteArray& oid,
                                          const QStringList& drop) {
    // With nothing to drop there is nothing to look up.
    if (drop.isEmpty())
        return std::nullopt;
    // Finds what pg_depend records as depending on each named live column of this table alone,
    // leaving out the column's own default (the pg_attrdef entry of the same column number);
    // sorted by column position and description, so the message reads the same on each run.
    const PgResult found = connection.exec(
        QStringLiteral(
            "SELECT a.attname, pg_catalog.pg_describe_object(d.classid, d.objid, d.objsubid) "
            "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_depend d "
            "ON d.refclassid OPERATOR(pg_catalog.=) 'pg_catalog.pg_class'::pg_catalog.regclass "
            "AND d.refobjid OPERATOR(pg_catalog.=) a.attrelid "
            "AND d.refobjsubid OPERATOR(pg_catalog.=) a.attnum "
            "WHERE a.attrelid OPERATOR(pg_catalog.=) $1::pg_catalog.oid "
            "AND a.attname OPERATOR(pg_catalog.=) ANY ($2::pg_catalog.name[]) "
            "AND NOT a.attisdropped AND NOT EXISTS (SELECT FROM pg_catalog.pg_attrdef f "
            "WHERE d.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_attrdef'::pg_catalog.regclass "
            "AND f.oid OPERATOR(pg_catalog.=) d.objid "
            "AND f.adnum OPERATOR(pg_catalog.=) a.attnum) "
            "ORDER BY a.attnum, 2"),
        {oid, nameArray(drop)});
    if (found.rows() == 0)
        return std::nullopt;
    QStringList objects;
    for (int row = 0; row < found.rows(); ++row)
        objects << found.text(row, 1) + QStringLiteral(" (on \"") + found.text(row, 0) +
                       QStringLiteral("\")");
    return QStringLiteral("The split would drop the fields of an earlier run, and these depend "
                          "on them and would be dropped with them: ") +
           objects.join(QLatin1String("; ")) +
           QStringLiteral(". Nothing was changed. Remove them first, or choose another label.");
}

// A child's own column of a new name would be merged with the parent's and overwritten; one of
// a dropped name would stay behind and then be merged.
std::optional<QString> childrenInTheWay(PgConnection& connection, const QByteArray& oid,
                                        const QStringList& drop, const QStringList& add) {
    // Names both dropped and added are re-created by the split, so only the others count as new.
    QStringList fresh;
    for (const QString& name : add)
        if (!drop.contains(name))
            fresh << name;
    // Looks through the inheriting tables only: a live column there with a new name, whether local
    // or inherited, or a local column with a dropped name, since dropping the parent's column
    // leaves the child's own in place. The C collation and LIMIT 1 make the one reported the same
    // on every run.
    const PgResult found = connection.exec(
        QLatin1String(familyOf) +
            QStringLiteral(
                "SELECT n.nspname, c.relname, a.attname FROM family "
                "JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) family.oid "
                "JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) c.relnamespace "
                "JOIN pg_catalog.pg_attribute a ON a.attrelid OPERATOR(pg_catalog.=) c.oid "
                "WHERE family.oid OPERATOR(pg_catalog.<>) $1::pg_catalog.oid "
                "AND a.attnum OPERATOR(pg_catalog.>) 0 AND NOT a.attisdropped "
                "AND (a.attname OPERATOR(pg_catalog.=) ANY ($2::pg_catalog.name[]) "
                "OR (a.attislocal AND a.attname OPERATOR(pg_catalog.=) "
                "ANY ($3::pg_catalog.name[]))) "
                "ORDER BY n.nspname COLLATE pg_catalog.\"C\", c.relname COLLATE pg_catalog.\"C\", "
                "a.attnum "
                "LIMIT 1"),
        {oid, nameArray(fresh), nameArray(drop)});
    if (found.rows() == 0)
        return std::nullopt;
    // The message names the child table by its schema and name, not this table.
    const PgTableName child{found.text(0, 0), found.text(0, 1)};
    return QStringLiteral("The table ") + listed(child) +
           QStringLiteral(", which inherits from this one, has a field of its own named \"") +
           found.text(0, 2) +
           QStringLiteral("\", which the split would overwrite or leave behind. Nothing was "
                          "changed. Rename it first, or choose another label.");
}

} // namespace

std::optional<QString> notATable(PgConnection& connection, const PgTableName& table) {
    // to_regclass gives Null for a name that resolves to nothing, so an unknown table yields no
    // row here rather than an error.
    const PgResult kind = connection.exec(
        QStringLiteral("SELECT c.relkind FROM pg_catalog.pg_class c WHERE c.oid "
                       "OPERATOR(pg_catalog.=) pg_catalog.to_regclass($1::pg_catalog.text)"),
        {quoteTable(table).toUtf8()});
    if (kind.rows() == 0)
        return std::nullopt; // no such table: the caller's own error says so
    const QByteArray relkind = kind.bytes(0, 0);
    // "r" is an ordinary table and "p" a partitioned one; both can be split.
    if (relkind == "r" || relkind == "p")
        return std::nullopt;
    const QString what = relkind == "v"   ? QStringLiteral("a view")
                         : relkind == "m" ? QStringLiteral("a materialized view")
                         : relkind == "f" ? QStringLiteral("a foreign table")
                                          : QStringLiteral("not a table");
    return listed(table) + QStringLiteral(" is ") + what +
           QStringLiteral("; only a table can be split. Nothing was changed.");
}

std::optional<QString> rowSecurityInTheWay(PgConnection& connection, const PgTableName& table) {
    // A table that cannot be found is not refused here.
    const std::optional<unsigned> found = tableOid(connection, table);
    if (!found)
        return std::nullopt;
    return securityInTheWay(connection, QByteArray::number(*found), table);
}

std::optional<QString> splitObstacle(PgConnection& connection, const PgTableName& table,
                                     const QStringList& drop, const QStringList& add) {
    // The kind is checked first, so a view or foreign table gets its own message rather than any
    // later one.
    if (std::optional<QString> refusal = notATable(connection, table))
        return refusal;
    const std::optional<unsigned> found = tableOid(connection, table);
    // No oid means no table; the remaining checks cannot run and nothing is refused.
    if (!found)
        return std::nullopt;
    const QByteArray oid = QByteArray::number(*found);
    if (std::optional<QString> refusal = securityInTheWay(connection, oid, table))
        return refusal;
    if (std::optional<QString> refusal = namesTooLong(connection, add))
        return refusal;
    if (std::optional<QString> refusal = tooManyColumns(connection, oid, add))
        return refusal;
    if (std::optional<QString> refusal = dependentsInTheWay(connection, oid, drop))
        return refusal;
    // The last check's answer is the result, whether it refuses or not.
    return childrenInTheWay(connection, oid, drop, add);
}

} // namespace tw::pg

/*
 * Reads the server catalogue: which relations can be listed and how they are labelled and named,
 * how a listed name resolves to a schema and table, and a table's columns with their base types.
 * It maps those type OIDs to ADO type codes. It also builds the SQL that renders a column's values
 * as text in the form the file engines write, so cuts and counts see the same strings on both
 * sides.
 */
#include "engines/postgres/PgCatalogue.h"

#include "engine/AdoType.h"
#include "engine/EngineError.h"

namespace tw::pg {

namespace {

// Type OIDs fixed by the server (pg_type.dat).
enum : unsigned {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    MoneyOid = 790,
    BpcharOid = 1042,
    VarcharOid = 1043,
    DateOid = 1082,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    NumericOid = 1700,
    UuidOid = 2950,
};

} // namespace

// A row is labelled SYSTEM TABLE in pg_catalog or information_schema, TABLE for plain or
// partitioned tables, VIEW for views and materialized views, and LINK for the foreign tables the
// WHERE clause leaves over. Partitions are left out so only their parent appears, and toast and
// temporary schemas are skipped. Ordering puts non-system schemas first, then the first schema's
// tables (true sorts before false under DESC), then schema and name in byte order.
std::vector<PgTableEntry> listTables(PgConnection& connection) {
    const QString first = connection.firstSchema();
    const PgResult result = connection.exec(
        QStringLiteral(
            "SELECT CASE WHEN n.nspname IN ('pg_catalog', 'information_schema') "
            "THEN 'SYSTEM TABLE' WHEN c.relkind IN ('r', 'p') THEN 'TABLE' "
            "WHEN c.relkind IN ('v', 'm') THEN 'VIEW' ELSE 'LINK' END, n.nspname, c.relname, "
            "COALESCE(n.nspname OPERATOR(pg_catalog.=) $1::pg_catalog.name, false) "
            "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
            "ON n.oid OPERATOR(pg_catalog.=) c.relnamespace "
            "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND NOT c.relispartition "
            "AND n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT LIKE 'pg\\_temp\\_%' "
            "ORDER BY n.nspname IN ('pg_catalog', 'information_schema'), 4 DESC, "
            "n.nspname COLLATE pg_catalog.\"C\", c.relname COLLATE pg_catalog.\"C\""),
        {first.isEmpty() ? QByteArray() : first.toUtf8()});
    std::vector<PgTableEntry> entries;
    for (int row = 0; row < result.rows(); ++row) {
        const PgTableName table{result.text(row, 1), result.text(row, 2)};
        // COALESCE turns a null comparison into false, so with no first schema no table counts as
        // being in it.
        const bool inFirst = result.bytes(row, 3) == "t";
        entries.push_back({result.text(row, 0), listedName(table, inFirst), table});
    }
    return entries;
}

// A listed name without a schema belongs to the first schema, the one listTables shows without a
// prefix.
PgTableName listedTable(const PgConnection& connection, const QString& listed) {
    PgTableName table = parseListedName(listed);
    if (table.schema.isEmpty())
        table.schema = connection.firstSchema();
    return table;
}

// to_regclass returns NULL instead of raising an error for a missing relation, which becomes
// nullopt. The name is passed quoted, so case and special characters survive.
std::optional<unsigned> tableOid(PgConnection& connection, const PgTableName& table) {
    const PgResult found = connection.exec(
        QStringLiteral("SELECT pg_catalog.to_regclass($1::pg_catalog.text)::pg_catalog.oid"),
        {quoteTable(table).toUtf8()});
    if (found.isNull(0, 0))
        return std::nullopt;
    return unsigned(found.int64(0, 0));
}

// attnum above 0 skips system columns, dropped columns are skipped, and columns come in table
// order.
std::vector<PgColumn> listColumns(PgConnection& connection, const PgTableName& table) {
    const std::optional<unsigned> oid = tableOid(connection, table);
    if (!oid)
        throw engine::EngineError(engine::ErrorNumber::TableNotFound,
                                  QStringLiteral("The table '") +
                                      listedName(table, table.schema.isEmpty()) +
                                      QStringLiteral("' does not exist."));
    // A domain may be over another domain: its values are those of the type at the bottom.
    const PgResult result = connection.exec(
        QStringLiteral(
            "SELECT a.attname, (WITH RECURSIVE chain(oid, typtype, typbasetype) AS ("
            "SELECT t.oid, t.typtype, t.typbasetype FROM pg_catalog.pg_type t "
            "WHERE t.oid OPERATOR(pg_catalog.=) a.atttypid UNION ALL "
            "SELECT t.oid, t.typtype, t.typbasetype FROM pg_catalog.pg_type t JOIN chain "
            "ON t.oid OPERATOR(pg_catalog.=) chain.typbasetype WHERE chain.typtype = 'd') "
            "SELECT chain.oid FROM chain WHERE chain.typtype <> 'd') "
            "FROM pg_catalog.pg_attribute a "
            "WHERE a.attrelid OPERATOR(pg_catalog.=) $1::pg_catalog.oid "
            "AND a.attnum OPERATOR(pg_catalog.>) 0 AND NOT a.attisdropped ORDER BY a.attnum"),
        {QByteArray::number(*oid)});
    std::vector<PgColumn> columns;
    for (int row = 0; row < result.rows(); ++row) {
        // This is the base type at the bottom of any domain chain: a domain over a domain over
        // int4 yields 23.
        const unsigned type = unsigned(result.int64(row, 1));
        columns.push_back({result.text(row, 0), type, adoTypeForOid(type)});
    }
    return columns;
}

// oid is an unsigned 32-bit type, so it maps to BigInt, whose range holds every value. varchar,
// bpchar and every type not named here fall to VarWChar, while text alone is LongVarWChar.
int adoTypeForOid(unsigned typeOid) {
    switch (typeOid) {
    case BoolOid:
        return engine::AdoType::Boolean;
    case ByteaOid:
        return engine::AdoType::LongVarBinary;
    case Int2Oid:
        return engine::AdoType::SmallInt;
    case Int4Oid:
        return engine::AdoType::Integer;
    case Int8Oid:
    case OidOid:
        return engine::AdoType::BigInt;
    case Float4Oid:
        return engine::AdoType::Single;
    case Float8Oid:
        return engine::AdoType::Double;
    case MoneyOid:
        return engine::AdoType::Currency;
    case NumericOid:
        return engine::AdoType::Numeric;
    case DateOid:
    case TimestampOid:
    case TimestampTzOid:
        return engine::AdoType::Date;
    case UuidOid:
        return engine::AdoType::Guid;
    case TextOid:
        return engine::AdoType::LongVarWChar;
    default:
        return engine::AdoType::VarWChar;
    }
}

// Only for these three types is the ::text form the stored value unchanged; every other type
// passes through textFormExpression's conversion.
bool textFormIsTheValue(unsigned typeOid) {
    return typeOid == TextOid || typeOid == VarcharOid || typeOid == BpcharOid;
}

QString textFormExpression(const QString& c, unsigned typeOid) {
    // Every name here is the server's own (the session looks names up in pg_catalog alone);
    // `c` is a quoted name, put in by concatenation so that no "%" of it is ever read.
    const auto wrap = [&c](const char* before, const char* after) {
        return QLatin1String(before) + c + QLatin1String(after);
    };
    // A date before the year 1 keeps its era; one after 9999 simply has more digits; the
    // infinite ones read as the server writes them.
    const auto dated = [](const QString& v, const char* format, const char* time) {
        // A finite date such as 2020-03-05 becomes "2020-03-05 00:00:00", with " BC" added when
        // to_char reports that era. Infinite values take the server's own text.
        return QStringLiteral("(CASE WHEN NOT pg_catalog.isfinite(") + v +
               QStringLiteral(") THEN ") + v + QStringLiteral("::pg_catalog.text ELSE ") +
               QStringLiteral("pg_catalog.to_char(") + v + QLatin1String(", '") +
               QLatin1String(format) + QLatin1String("') || '") + QLatin1String(time) +
               QStringLiteral("' || CASE WHEN pg_catalog.to_char(") + v +
               QStringLiteral(", 'BC') = 'BC' THEN ' BC' ELSE '' END END)");
    };
    // A fraction of a second rounds to the nearest second, as Access shows its times.
    const QString toTheSecond = QStringLiteral("pg_catalog.date_trunc('second', ") + c +
                                QStringLiteral(" OPERATOR(pg_catalog.+) "
                                               "'0.5 second'::pg_catalog.interval)");
    switch (typeOid) {
    case BoolOid:
        // With no ELSE, a NULL value stays NULL instead of becoming "False".
        return QStringLiteral("(CASE WHEN ") + c + QStringLiteral(" THEN 'True' WHEN NOT ") + c +
               QStringLiteral(" THEN 'False' END)");
    case Float4Oid:
    case Float8Oid: {
        // The server prints the shortest exact digits; positional notation for ordinary
        // magnitudes as the file engines write them, the exponent form (the same on both
        // sides) only for the very large and very small, and Infinity, -Infinity and NaN as
        // the server writes them.
        const QString asText = c + QStringLiteral("::pg_catalog.text");
        // The float's text is cast through numeric, which writes the same digits in positional
        // form: 1.5e-05 becomes 0.000015. Zero, the infinities, NaN, and magnitudes below 1e-7 or
        // from 1e21 upward keep the float's own text.
        return QStringLiteral("(CASE WHEN ") + c + QStringLiteral(" = 0 OR ") + c +
               QStringLiteral(" IN ('Infinity', '-Infinity', 'NaN') OR pg_catalog.abs(") + c +
               QStringLiteral(") < 1e-7 OR pg_catalog.abs(") + c +
               QStringLiteral(") >= 1e21 THEN ") + asText + QStringLiteral(" ELSE ") + asText +
               QStringLiteral("::pg_catalog.numeric::pg_catalog.text END)");
    }
    case DateOid:
        return dated(c, "YYYY-MM-DD", " 00:00:00");
    case TimestampOid:
    case TimestampTzOid:
        // toTheSecond adds half a second and truncates, so 12:00:00.6 shows as 12:00:01 and
        // 12:00:00.4 as 12:00:00.
        return dated(toTheSecond, "YYYY-MM-DD HH24:MI:SS", "");
    case UuidOid:
        // The uuid is written in upper case inside braces.
        return wrap("('{' || pg_catalog.upper(", "::pg_catalog.text) || '}')");
    default:
        // Every other type, the text types included, is its plain text cast.
        return wrap("", "::pg_catalog.text");
    }
}

} // namespace tw::pg

/*
 * Reads table and column lists from PostgreSQL's system catalogues and maps server type OIDs to
 * ADO type codes and to SQL expressions that render a value as text. listColumns resolves domains
 * to their base type, so adoTypeForOid and textFormExpression see the underlying OID.
 */
#include "PgCatalogue.h"

#include "data/AdoType.h"
#include "data/EngineError.h"

namespace tw::data::pg {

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

std::vector<PgTableEntry> listTables(PgConnection& connection) {
    // Tables in pg_catalog and information_schema are labelled SYSTEM TABLE, plain and partitioned
    // tables TABLE, views and materialized views VIEW, and foreign tables LINK. Partitions, toast
    // and temporary schemas are left out. User schemas come first, then the first schema of the
    // search path (4 DESC puts true first), then names in byte order.
    const PgResult result = connection.exec(QStringLiteral(
        "SELECT CASE WHEN n.nspname IN ('pg_catalog', 'information_schema') THEN 'SYSTEM TABLE' "
        "WHEN c.relkind IN ('r', 'p') THEN 'TABLE' WHEN c.relkind IN ('v', 'm') THEN 'VIEW' "
        "ELSE 'LINK' END, n.nspname, c.relname, "
        "n.nspname IS NOT DISTINCT FROM (current_schemas(false))[1] "
        "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND NOT c.relispartition "
        "AND n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT LIKE 'pg\\_temp\\_%' "
        "ORDER BY n.nspname IN ('pg_catalog', 'information_schema'), 4 DESC, "
        "n.nspname COLLATE \"C\", c.relname COLLATE \"C\""));
    std::vector<PgTableEntry> entries;
    for (int row = 0; row < result.rows(); ++row) {
        const PgTableName table{result.text(row, 1), result.text(row, 2)};
        // The flag marks the first search-path schema, which lets listedName leave the schema off.
        const bool first = result.bytes(row, 3) == "t";
        entries.push_back({result.text(row, 0), listedName(table, first), table});
    }
    return entries;
}

std::vector<PgColumn> listColumns(PgConnection& connection, const PgTableName& table) {
    // to_regclass returns null for an unknown name, so such a table gives no rows instead of an
    // error. attnum > 0 skips system columns, and dropped columns are left out.
    const PgResult result = connection.exec(
        QStringLiteral("SELECT a.attname, CASE WHEN t.typtype = 'd' THEN t.typbasetype "
                       "ELSE t.oid END FROM pg_catalog.pg_attribute a "
                       "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
                       "WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 "
                       "AND NOT a.attisdropped ORDER BY a.attnum"),
        {quoteTable(table).toUtf8()});
    std::vector<PgColumn> columns;
    for (int row = 0; row < result.rows(); ++row) {
        const unsigned oid = unsigned(result.int64(row, 1));
        columns.push_back({result.text(row, 0), oid, adoTypeForOid(oid)});
    }
    // An empty list may mean either a missing table or a table with no columns, so a second query
    // tells the two apart, and only a missing table throws.
    if (columns.empty()) {
        const PgResult exists =
            connection.exec(QStringLiteral("SELECT to_regclass($1)"), {quoteTable(table).toUtf8()});
        if (exists.isNull(0, 0))
            throw EngineError(ErrorNumber::TableNotFound,
                              QStringLiteral("The table '%1' does not exist.")
                                  .arg(listedName(table, table.schema.isEmpty())));
    }
    return columns;
}

int adoTypeForOid(unsigned typeOid) {
    switch (typeOid) {
    // Types not listed here fall to the default, including varchar and bpchar, so they come out as
    // VarWChar while text comes out as LongVarWChar.
    case BoolOid:
        return AdoType::Boolean;
    case ByteaOid:
        return AdoType::LongVarBinary;
    case Int2Oid:
        return AdoType::SmallInt;
    case Int4Oid:
        return AdoType::Integer;
    case Int8Oid:
    case OidOid:
        return AdoType::BigInt;
    case Float4Oid:
        return AdoType::Single;
    case Float8Oid:
        return AdoType::Double;
    case MoneyOid:
        return AdoType::Currency;
    case NumericOid:
        return AdoType::Numeric;
    case DateOid:
    case TimestampOid:
    case TimestampTzOid:
        return AdoType::Date;
    case UuidOid:
        return AdoType::Guid;
    case TextOid:
        return AdoType::LongVarWChar;
    default:
        return AdoType::VarWChar;
    }
}

QString textFormExpression(const QString& c, unsigned typeOid) {
    switch (typeOid) {
    case BoolOid:
        // The CASE has no ELSE, so a null stays null instead of becoming a string.
        return QStringLiteral("(CASE WHEN %1 THEN 'True' WHEN NOT %1 THEN 'False' END)").arg(c);
    case Float4Oid:
    case Float8Oid:
        // The server prints the shortest exact digits; positional notation for ordinary
        // magnitudes as the file engines write them, the exponent form (the same on both
        // sides) only for the very large and very small.
        return QStringLiteral(
                   "(CASE WHEN %1 = 0 OR %1 = 'Infinity' OR %1 = '-Infinity' OR %1 = 'NaN' "
                   "OR abs(%1) < 1e-7 OR abs(%1) >= 1e21 THEN CASE %1::text WHEN 'NaN' THEN "
                   "'nan' WHEN 'Infinity' THEN 'inf' WHEN '-Infinity' THEN '-inf' ELSE "
                   "%1::text END ELSE %1::text::numeric::text END)")
            .arg(c);
    case DateOid:
        // A date is given a midnight time so it has the same shape as a timestamp.
        return QStringLiteral("(to_char(%1, 'YYYY-MM-DD') || ' 00:00:00')").arg(c);
    case TimestampOid:
    case TimestampTzOid:
        // Fractional seconds are dropped. For timestamptz, to_char uses the session's time zone.
        return QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')").arg(c);
    case UuidOid:
        // Upper case inside braces, for example {0A1B…}.
        return QStringLiteral("('{' || upper(%1::text) || '}')").arg(c);
    default:
        // Every other type uses the server's own text output.
        return QStringLiteral("%1::text").arg(c);
    }
}

} // namespace tw::data::pg

/*
 * Checks whether a rows table can be made beside a source table and makes it: one row per piece of
 * a chosen field of each source record, keyed by the source's primary key plus a position, the
 * piece in a label column. rowsTableObstacle returns the first refusal its ordered checks find.
 * writeRowsTable repeats them, creates the table, reads key and field through a binary cursor,
 * cuts each value with work.cut and sends pieces back by binary COPY, batch by batch.
 */
#include "engines/postgres/PgRowsTable.h"

#include "engine/EngineError.h"
#include "engines/postgres/PgBatchSize.h"
#include "engines/postgres/PgCatalogue.h"
#include "engines/postgres/PgCopyRows.h"
#include "engines/postgres/PgSplitChecks.h"

namespace tw::pg {

namespace {

const QLatin1String rowsCursor("tarrowind_rows_values");

QString listed(const QString& name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// $1 is the schema and $2 the name, compared exactly; a missing schema gives no row, so the name
// counts as free and mayNotCreate refuses instead.
std::optional<QString> nameInUse(PgConnection& connection, const PgTableName& table) {
    // Tables, views, sequences, indexes and the row types of tables share one name space.
    const PgResult found = connection.exec(
        QStringLiteral("SELECT 1 FROM pg_catalog.pg_namespace n WHERE n.nspname "
                       "OPERATOR(pg_catalog.=) $1 AND (EXISTS (SELECT 1 FROM pg_catalog.pg_class c "
                       "WHERE c.relnamespace OPERATOR(pg_catalog.=) n.oid AND c.relname "
                       "OPERATOR(pg_catalog.=) $2) OR EXISTS (SELECT 1 FROM pg_catalog.pg_type t "
                       "WHERE t.typnamespace OPERATOR(pg_catalog.=) n.oid AND t.typname "
                       "OPERATOR(pg_catalog.=) $2))"),
        {table.schema.toUtf8(), table.name.toUtf8()});
    if (found.rows() == 0)
        return std::nullopt;
    return engine::rowsTableTaken(table.name);
}

std::optional<QString> mayNotCreate(PgConnection& connection, const PgTableName& table) {
    const PgResult allowed = connection.exec(
        QStringLiteral("SELECT pg_catalog.has_schema_privilege(n.oid, 'CREATE') FROM "
                       "pg_catalog.pg_namespace n WHERE n.nspname OPERATOR(pg_catalog.=) $1"),
        {table.schema.toUtf8()});
    // No row, for a schema that does not exist, and a false answer both give the refusal.
    if (allowed.rows() == 1 && allowed.bytes(0, 0) == "t")
        return std::nullopt;
    return QStringLiteral("You may not create tables in the schema ") + listed(table.schema) +
           QStringLiteral(", where the new table would go. Nothing was changed.");
}

// Lengths are compared in UTF-8 bytes, as the limit counts them: a name of 40 two-byte characters
// is 80 bytes and fails against a limit of 63.
std::optional<QString> nameTooLong(PgConnection& connection, const QStringList& names) {
    const int limit = int(connection
                              .exec(QStringLiteral("SELECT pg_catalog.current_setting("
                                                   "'max_identifier_length')"))
                              .int64(0, 0));
    for (const QString& name : names)
        if (name.toUtf8().size() > limit)
            return QStringLiteral("The name ") + listed(name) +
                   QStringLiteral(" is longer than the server's limit of ") +
                   QString::number(limit) +
                   QStringLiteral(" bytes, and the server would cut it. Nothing was changed.");
    return std::nullopt;
}

// Key columns take the types rowsKeyOf gives, as format_type spells them; the primary key is the
// source's key plus positionColumn, so each piece of a record has its own row.
QString createStatement(const PgTableName& table, const RowsKey& key, const QString& label) {
    QStringList columns, primary;
    for (qsizetype k = 0; k < key.names.size(); ++k) {
        columns << quoteName(key.names.at(k)) + QLatin1Char(' ') + key.types.at(k);
        primary << quoteName(key.names.at(k));
    }
    columns << quoteName(engine::positionColumn) + QStringLiteral(" pg_catalog.int4 NOT NULL")
            << quoteName(label) + QStringLiteral(" pg_catalog.text");
    primary << quoteName(engine::positionColumn);
    return QStringLiteral("CREATE TABLE ") + quoteTable(table) + QStringLiteral(" (") +
           columns.join(QLatin1String(", ")) + QStringLiteral(", PRIMARY KEY (") +
           primary.join(QLatin1String(", ")) + QStringLiteral("))");
}

// The column order here is the field order of each COPY row writeRowsTable builds: key columns,
// position, label.
QString copyTarget(const PgTableName& table, const RowsKey& key, const QString& label) {
    QStringList columns;
    for (const QString& name : key.names)
        columns << quoteName(name);
    columns << quoteName(engine::positionColumn) << quoteName(label);
    return quoteTable(table) + QStringLiteral(" (") + columns.join(QLatin1String(", ")) +
           QLatin1Char(')');
}

} // namespace

// An unknown table or one with no primary key gives empty lists. The recursive query follows a
// domain down to its first non-domain base type, carrying the nearest type modifier: a column of a
// domain over varchar(20) with none of its own is declared character varying(20).
RowsKey rowsKeyOf(PgConnection& connection, const PgTableName& table) {
    const std::optional<unsigned> oid = tableOid(connection, table);
    if (!oid)
        return {};
    // A domain's own type modifier stands where the column has none.
    const PgResult key = connection.exec(
        QStringLiteral(
            "SELECT a.attname, (WITH RECURSIVE chain(oid, typtype, typbasetype, typtypmod, mod) "
            "AS (SELECT t.oid, t.typtype, t.typbasetype, t.typtypmod, a.atttypmod FROM "
            "pg_catalog.pg_type t WHERE t.oid OPERATOR(pg_catalog.=) a.atttypid UNION ALL SELECT "
            "b.oid, b.typtype, b.typbasetype, b.typtypmod, CASE WHEN chain.mod "
            "OPERATOR(pg_catalog.<) 0 THEN chain.typtypmod ELSE chain.mod END FROM "
            "pg_catalog.pg_type b JOIN chain ON b.oid OPERATOR(pg_catalog.=) chain.typbasetype "
            "WHERE chain.typtype OPERATOR(pg_catalog.=) 'd') SELECT "
            "pg_catalog.format_type(chain.oid, chain.mod) FROM chain WHERE chain.typtype "
            "OPERATOR(pg_catalog.<>) 'd') FROM pg_catalog.pg_index i CROSS JOIN LATERAL "
            "pg_catalog.unnest(i.indkey::pg_catalog.int2[]) WITH ORDINALITY AS k(attnum, n) "
            "JOIN pg_catalog.pg_attribute a ON a.attrelid OPERATOR(pg_catalog.=) i.indrelid AND "
            "a.attnum OPERATOR(pg_catalog.=) k.attnum WHERE i.indrelid OPERATOR(pg_catalog.=) "
            "$1::pg_catalog.oid AND i.indisprimary ORDER BY k.n"),
        {QByteArray::number(*oid)});
    RowsKey found;
    for (int row = 0; row < key.rows(); ++row) {
        found.names << key.text(row, 0);
        found.types << key.text(row, 1);
    }
    return found;
}

std::optional<QString> rowsTableObstacle(PgConnection& connection, const PgTableName& source,
                                         const engine::RowsTableWork& work) {
    if (std::optional<QString> refusal = notATable(connection, source))
        return refusal;
    if (std::optional<QString> refusal = rowSecurityInTheWay(connection, source))
        return refusal;
    const PgTableName target{source.schema, work.table};
    if (std::optional<QString> refusal = nameTooLong(connection, {work.table, work.label}))
        return refusal;
    if (std::optional<QString> refusal = nameInUse(connection, target))
        return refusal;
    if (std::optional<QString> refusal = mayNotCreate(connection, target))
        return refusal;
    QStringList names = rowsKeyOf(connection, source).names;
    if (names.isEmpty())
        return QStringLiteral("The table ") + listed(source.name) +
               QStringLiteral(" has no primary key, so the rows of the pieces could not be joined "
                              "back to its records. Nothing was changed.");
    // Key names, position column and label must all differ; the comparison is exact, so a key
    // column named like work.label clashes.
    names << engine::positionColumn << work.label;
    for (qsizetype a = 0; a < names.size(); ++a)
        for (qsizetype b = a + 1; b < names.size(); ++b)
            if (names.at(a) == names.at(b))
                return engine::rowsTableNameClash(names.at(b));
    return std::nullopt;
}

engine::RowsTableApplied writeRowsTable(PgConnection& connection, const PgTableName& source,
                                        unsigned fieldType, const engine::RowsTableWork& work,
                                        engine::SplitProgress& progress) {
    if (const std::optional<QString> refusal = rowsTableObstacle(connection, source, work))
        throw engine::EngineError(engine::ErrorNumber::NotSplittable, *refusal);
    const RowsKey key = rowsKeyOf(connection, source);
    const PgTableName target{source.schema, work.table};
    connection.exec(createStatement(target, key, work.label));
    QStringList selected;
    for (const QString& name : key.names)
        selected << quoteName(name);
    // The field comes last, at column index `keys`, in its text form; the key columns come raw.
    selected << textFormExpression(quoteName(work.field), fieldType);
    // A BINARY cursor sends each value in the server's binary form, which binary COPY takes back
    // unchanged; for a text value that form is its bytes, which work.cut reads.
    connection.exec(QStringLiteral("DECLARE ") + rowsCursor +
                    QStringLiteral(" NO SCROLL BINARY CURSOR FOR SELECT ") +
                    selected.join(QLatin1String(", ")) + QStringLiteral(" FROM ") +
                    quoteTable(source));
    const QString into = copyTarget(target, key, work.label);
    const int keys = int(key.names.size());
    engine::RowsTableApplied applied;
    std::vector<std::string_view> pieces;
    // The batch size starts at firstBatchRows; nextBatchRows sets each next one from the current
    // size and the byte size of the rows just built.
    for (qint64 batchRows = firstBatchRows;;) {
        const PgResult batch =
            connection.exec(QStringLiteral("FETCH FORWARD ") + QString::number(batchRows) +
                            QStringLiteral(" FROM ") + rowsCursor);
        if (batch.rows() == 0)
            break;
        QByteArray rows;
        for (int row = 0; row < batch.rows(); ++row) {
            pieces.clear();
            // A Null field adds no rows but still counts as a record. A value cut refuses stops
            // the whole write, naming the record by its 1-based number among those read.
            if (!batch.isNull(row, keys) &&
                !work.cut(std::string_view(PQgetvalue(batch.get(), row, keys),
                                           std::size_t(PQgetlength(batch.get(), row, keys))),
                          pieces))
                throw engine::EngineError(
                    engine::ErrorNumber::NotSplittable,
                    engine::uncutReasonOf(QStringLiteral("record %1").arg(applied.records + 1)));
            // Each piece is one binary COPY tuple: a 16-bit field count of keys + 2, the key
            // fields as the cursor gave them, the position as length 4 and a 4-byte integer, then
            // the piece. One key column and three pieces give three tuples, positions 1, 2, 3.
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                appendBigEndian16(rows, quint16(keys + 2));
                for (int c = 0; c < keys; ++c)
                    appendField(rows, PQgetvalue(batch.get(), row, c),
                                PQgetlength(batch.get(), row, c));
                appendBigEndian32(rows, 4);
                appendBigEndian32(rows, qint32(k + 1));
                appendField(rows, pieces[k].data(), qsizetype(pieces[k].size()));
            }
            applied.rows += qint64(pieces.size());
            progress.recordDone(++applied.records);
        }
        // A batch whose records all gave no piece sends nothing.
        if (!rows.isEmpty())
            connection.copyIn(into, rows);
        batchRows = nextBatchRows(batchRows, rows.size());
        // Progress is asked after each batch; stopping returns before CLOSE, with the rows already
        // copied left in the open transaction.
        if (!progress.pause(nullptr)) {
            applied.stopped = true;
            return applied;
        }
    }
    // CLOSE frees the cursor's name, so the same transaction can declare it again.
    connection.exec(QStringLiteral("CLOSE ") + rowsCursor);
    return applied;
}

} // namespace tw::pg

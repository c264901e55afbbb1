#include "PgSplit.h"

#include "data/EngineError.h"

#include <QStringList>
#include <algorithm>

namespace tw::data::pg {

namespace {

const QLatin1String separatorSetting("tarrowind.separator");
const QLatin1String progressPrefix("tarrowind-records ");

// A counter of the records the fill has passed, and a function that tells the client every so
// many records by a notice (notices reach the client while the statement runs). Both live in
// the session's own temporary schema, which no other session can put anything into, and are
// made and dropped inside the split's transaction.
const char* const tickerSetup =
    "CREATE SEQUENCE pg_temp.tarrowind_records; "
    "CREATE FUNCTION pg_temp.tarrowind_report() RETURNS pg_catalog.bool LANGUAGE plpgsql "
    "VOLATILE AS $$ BEGIN RAISE NOTICE 'tarrowind-records %', "
    "pg_catalog.currval('pg_temp.tarrowind_records'::pg_catalog.regclass); RETURN true; END $$";
const char* const tickerTeardown =
    "DROP FUNCTION pg_temp.tarrowind_report(); DROP SEQUENCE pg_temp.tarrowind_records";

QString alterColumns(const ServerSplit& split, const QString& action, const QString& type,
                     const QStringList& names) {
    QStringList parts;
    for (const QString& name : names)
        parts << action + quoteName(name) + type;
    return QStringLiteral("ALTER TABLE ") + quoteTable(split.table) + QLatin1Char(' ') +
           parts.join(QLatin1String(", "));
}

// How often the fill reports: about two hundred times over the whole table.
qint64 reportEvery(PgConnection& connection, const PgTableName& table) {
    const PgResult estimate = connection.exec(
        QStringLiteral("SELECT COALESCE(pg_catalog.sum(GREATEST(c.reltuples, 0)), "
                       "0)::pg_catalog.int8 FROM pg_catalog.pg_partition_tree("
                       "pg_catalog.to_regclass($1::pg_catalog.text)) p "
                       "JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) p.relid"),
        {quoteTable(table).toUtf8()});
    return std::clamp<qint64>(estimate.int64(0, 0) / 200, 1000, 1000000);
}

bool makeTicker(PgConnection& connection) {
    connection.exec(QStringLiteral("SAVEPOINT tarrowind_ticker"));
    try {
        connection.exec(QLatin1String(tickerSetup));
        connection.exec(QStringLiteral("RELEASE SAVEPOINT tarrowind_ticker"));
        return true;
    } catch (const EngineError&) {
        // No right to make temporary objects: the split works the same, without progress.
        connection.exec(QStringLiteral("ROLLBACK TO SAVEPOINT tarrowind_ticker"));
        return false;
    }
}

// The condition that ticks the counter for each record and reports every `every` records;
// it is true for every record, so the fill still reaches them all.
QString tickCondition(qint64 every) {
    return QStringLiteral(" WHERE (pg_catalog.nextval('pg_temp.tarrowind_records'::"
                          "pg_catalog.regclass) OPERATOR(pg_catalog.%) ") +
           QString::number(every) +
           QStringLiteral("::pg_catalog.int8 OPERATOR(pg_catalog.<>) 0::pg_catalog.int8 OR "
                          "pg_temp.tarrowind_report())");
}

// One UPDATE that cuts each value once and assigns every new column from that one cut: the
// cut is made in a sub-select that OFFSET 0 keeps from being folded into each assignment.
QString fillStatement(const ServerSplit& split, qint64 every) {
    const QString source = textFormExpression(quoteName(split.field.name), split.field.typeOid);
    QStringList targets, pieces;
    for (int k = 1; k <= split.add.size(); ++k) {
        targets << quoteName(split.add.at(k - 1));
        pieces << QStringLiteral("cut.pieces[") + QString::number(k) + QLatin1Char(']');
    }
    QString statement = QStringLiteral("UPDATE ") + quoteTable(split.table) +
                        QStringLiteral(" SET (") + targets.join(QLatin1String(", ")) +
                        QStringLiteral(") = (SELECT ") + pieces.join(QLatin1String(", ")) +
                        QStringLiteral(" FROM (SELECT ") + cutExpression(source, split.rule) +
                        QStringLiteral(" AS pieces OFFSET 0) cut)");
    if (every > 0)
        statement += tickCondition(every);
    return statement;
}

} // namespace

void beginSplitTransaction(PgConnection& connection, const PgTableName& table, int waitMs) {
    connection.exec(QStringLiteral("BEGIN"));
    try {
        connection.exec(QStringLiteral("SET LOCAL lock_timeout = ") + QString::number(waitMs));
        connection.exec(QStringLiteral("LOCK TABLE ") + quoteTable(table) +
                        QStringLiteral(" IN ACCESS EXCLUSIVE MODE"));
    } catch (...) {
        try {
            connection.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // The connection is gone; the server has rolled back already.
        }
        throw;
    }
}

QString cutExpression(const QString& source, const CutRule& rule) {
    // The value in the "C" collation first: it compares bytes, as the cutter does, and a
    // nondeterministic collation of the field would refuse the replace and the cut. A CR LF
    // becomes one LF before the cut, so a CR stays only where no LF follows it.
    QString value = QLatin1Char('(') + source + QStringLiteral(") COLLATE pg_catalog.\"C\"");
    if (rule.lineBreak)
        value =
            QStringLiteral("pg_catalog.replace(") + value + QStringLiteral(", E'\\r\\n', E'\\n')");
    return QStringLiteral("pg_catalog.string_to_array(") + value +
           QStringLiteral(", pg_catalog.current_setting('") + separatorSetting +
           QStringLiteral("'))");
}

QString pieceExpression(const QString& source, const CutRule& rule, int k) {
    return QLatin1Char('(') + cutExpression(source, rule) + QStringLiteral(")[") +
           QString::number(k) + QLatin1Char(']');
}

void bindSeparator(PgConnection& connection, const CutRule& rule) {
    const QByteArray separator = rule.lineBreak ? QByteArray("\n") : rule.separator;
    connection.exec(
        QStringLiteral("SELECT pg_catalog.set_config($1::pg_catalog.text, $2::pg_catalog.text, "
                       "true)"),
        {QByteArray(separatorSetting.data()), separator.isNull() ? QByteArray("") : separator});
}

ServerSplitDone splitOnServer(PgConnection& connection, const ServerSplit& split,
                              const ServerSplitHooks& hooks) {
    for (const QString& column : split.drop)
        hooks.columnChanging(true, column);
    if (!split.drop.isEmpty())
        connection.exec(alterColumns(split, QStringLiteral("DROP COLUMN "), {}, split.drop));
    for (const QString& column : split.add)
        hooks.columnChanging(false, column);
    connection.exec(alterColumns(split, QStringLiteral("ADD COLUMN "),
                                 QStringLiteral(" pg_catalog.text"), split.add));
    return fillOnServer(connection, split, hooks.keepGoing);
}

ServerSplitDone fillOnServer(PgConnection& connection, const ServerSplit& split,
                             const std::function<bool(qint64)>& keepGoing) {
    bindSeparator(connection, split.rule);
    const bool ticking = makeTicker(connection);
    const qint64 every = ticking ? reportEvery(connection, split.table) : 0;
    ServerSplitDone done;
    qint64 passed = 0;
    PgResult filled;
    try {
        filled =
            connection.execWatched(fillStatement(split, every), {}, [&](const QString& notice) {
                if (notice.startsWith(progressPrefix))
                    passed = notice.mid(progressPrefix.size()).toLongLong();
                if (keepGoing(passed))
                    return true;
                done.stopped = true;
                return false;
            });
    } catch (const EngineError&) {
        if (done.stopped)
            return done; // cancelled at our request: the caller rolls back
        throw;
    }
    if (ticking)
        connection.exec(QLatin1String(tickerTeardown));
    // The records the UPDATE reached: a trigger that skips a record makes it fewer than were
    // counted, and the run then refuses to commit.
    done.records = filled.affected();
    done.recordsWritten =
        connection
            .exec(QStringLiteral("SELECT pg_catalog.count(") + quoteName(split.add.first()) +
                  QStringLiteral(") FROM ") + quoteTable(split.table))
            .int64(0, 0);
    return done;
}

} // namespace tw::data::pg

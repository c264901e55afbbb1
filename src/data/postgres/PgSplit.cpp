#include "PgSplit.h"

#include "data/EngineError.h"

#include <algorithm>

namespace tw::data::pg {

namespace {

const QLatin1String separatorSetting("tarrowind.separator");
const QLatin1String progressPrefix("tarrowind-records ");

// A counter of the records the rewrite has passed, and a function that tells the client every
// so many records by a notice (notices reach the client while the statement runs). Both live
// in the session's own temporary schema and are dropped again before the commit.
const char* const tickerSetup =
    "CREATE TEMPORARY SEQUENCE tarrowind_records; "
    "CREATE FUNCTION pg_temp.tarrowind_report() RETURNS boolean LANGUAGE plpgsql VOLATILE "
    "AS $$ BEGIN RAISE NOTICE 'tarrowind-records %', currval('pg_temp.tarrowind_records'); "
    "RETURN true; END $$";
const char* const tickerTeardown =
    "DROP FUNCTION pg_temp.tarrowind_report(); DROP SEQUENCE pg_temp.tarrowind_records";

QString alterColumns(const ServerSplit& split, const QString& action, const QStringList& names) {
    QStringList parts;
    for (const QString& name : names)
        parts << action.arg(quoteName(name));
    return QStringLiteral("ALTER TABLE ") + quoteTable(split.table) + QLatin1Char(' ') +
           parts.join(QLatin1String(", "));
}

// How often the rewrite reports: about two hundred times over the whole table.
qint64 reportEvery(PgConnection& connection, const PgTableName& table) {
    const PgResult estimate =
        connection.exec(QStringLiteral("SELECT coalesce(sum(greatest(c.reltuples, 0)), 0)::bigint "
                                       "FROM pg_catalog.pg_partition_tree(to_regclass($1)) p "
                                       "JOIN pg_catalog.pg_class c ON c.oid = p.relid"),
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

} // namespace

void beginSplitTransaction(PgConnection& connection, const PgTableName& table, int waitMs) {
    connection.exec(QStringLiteral("BEGIN"));
    try {
        connection.exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(waitMs));
        connection.exec(
            QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(quoteTable(table)));
    } catch (...) {
        try {
            connection.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // The connection is gone; the server has rolled back already.
        }
        throw;
    }
}

QString pieceExpression(const QString& source, const CutRule& rule, int k) {
    // "C" compares bytes, as the cutter does; a CR LF becomes one LF before the cut, so a CR
    // stays only where no LF follows it.
    const QString value =
        rule.lineBreak ? QStringLiteral("replace(%1, E'\\r\\n', E'\\n')").arg(source) : source;
    return QStringLiteral("(string_to_array(%1 COLLATE \"C\", current_setting('%2')))[%3]")
        .arg(value, separatorSetting)
        .arg(k);
}

void bindSeparator(PgConnection& connection, const CutRule& rule) {
    const QByteArray separator = rule.lineBreak ? QByteArray("\n") : rule.separator;
    connection.exec(
        QStringLiteral("SELECT set_config($1, $2, true)"),
        {QByteArray(separatorSetting.data()), separator.isNull() ? QByteArray("") : separator});
}

ServerSplitDone splitOnServer(PgConnection& connection, const ServerSplit& split,
                              const ServerSplitHooks& hooks) {
    for (const QString& column : split.drop)
        hooks.columnChanging(true, column);
    if (!split.drop.isEmpty())
        connection.exec(alterColumns(split, QStringLiteral("DROP COLUMN %1"), split.drop));
    for (const QString& column : split.add)
        hooks.columnChanging(false, column);
    connection.exec(alterColumns(split, QStringLiteral("ADD COLUMN %1 text"), split.add));
    return fillOnServer(connection, split, hooks.keepGoing);
}

ServerSplitDone fillOnServer(PgConnection& connection, const ServerSplit& split,
                             const std::function<bool(qint64)>& keepGoing) {
    bindSeparator(connection, split.rule);
    const QString source = textFormExpression(quoteName(split.field.name), split.field.typeOid);
    const bool ticking = makeTicker(connection);
    const qint64 every = ticking ? reportEvery(connection, split.table) : 0;
    QStringList assignments;
    for (int k = 1; k <= split.add.size(); ++k) {
        QString piece = pieceExpression(source, split.rule, k);
        if (k == 1 && ticking)
            piece = QStringLiteral("CASE WHEN nextval('pg_temp.tarrowind_records') % %1 <> 0 "
                                   "OR pg_temp.tarrowind_report() THEN %2 END")
                        .arg(every)
                        .arg(piece);
        assignments << QStringLiteral("ALTER COLUMN %1 TYPE text USING %2")
                           .arg(quoteName(split.add.at(k - 1)), piece);
    }
    ServerSplitDone done;
    qint64 passed = 0;
    try {
        connection.execWatched(QStringLiteral("ALTER TABLE ") + quoteTable(split.table) +
                                   QLatin1Char(' ') + assignments.join(QLatin1String(", ")),
                               {}, [&](const QString& notice) {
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
    const PgResult counts =
        connection.exec(QStringLiteral("SELECT count(*), count(%2) FROM %1")
                            .arg(quoteTable(split.table), quoteName(split.add.first())));
    done.records = counts.int64(0, 0);
    done.recordsWritten = counts.int64(0, 1);
    return done;
}

} // namespace tw::data::pg

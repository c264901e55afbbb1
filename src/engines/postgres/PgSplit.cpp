#include "engines/postgres/PgSplit.h"

#include "engine/EngineError.h"
#include "engines/postgres/PgClientFill.h"

#include <QStringList>
#include <algorithm>

namespace tw::pg {

namespace {

const QLatin1String separatorSetting("tarrowind.separator");

QString alterColumns(const ServerSplit& split, const QString& action, const QString& type,
                     const QStringList& names) {
    QStringList parts;
    for (const QString& name : names)
        parts << action + quoteName(name) + type;
    return QStringLiteral("ALTER TABLE ") + quoteTable(split.table) + QLatin1Char(' ') +
           parts.join(QLatin1String(", "));
}

// `source` in the "C" collation: it compares bytes, as the cutter does, and a
// nondeterministic collation of the field would refuse the replace and the cut.
QString inBytes(const QString& source) {
    return QLatin1Char('(') + source + QStringLiteral(") COLLATE pg_catalog.\"C\"");
}

// The value as the fill cuts it. A CR LF becomes one LF before the cut, so a CR stays only
// where no LF follows it.
QString cutValue(const QString& source, const engine::CutRule& rule) {
    const QString value = inBytes(source);
    if (!rule.lineBreak)
        return value;
    return QStringLiteral("pg_catalog.replace(") + value + QStringLiteral(", E'\\r\\n', E'\\n')");
}

// The cut of cutExpression, with the separator read from `separator` (SQL text).
QString cutWith(const QString& source, const engine::CutRule& rule, const QString& separator) {
    return QStringLiteral("pg_catalog.string_to_array(") + cutValue(source, rule) +
           QStringLiteral(", ") + separator + QLatin1Char(')');
}

// The separator as bindSeparator, the counting pass and the fill hand it to the server.
QByteArray separatorValue(const engine::CutRule& rule) {
    return rule.separator();
}

// Whether `source` gives the fill's cut any piece: a Null and the empty text give none.
QString hasPieces(const QString& source) {
    return QStringLiteral("pg_catalog.octet_length(") + inBytes(source) +
           QStringLiteral(") OPERATOR(pg_catalog.>) 0");
}

// How many pieces the fill's cut (cutExpression) gives `source`, found without making them (the
// server may share the scan out among its workers; only the histogram comes back). string_to_array
// and replace look for the separator alike, left to right and not overlapping, so a value that
// has pieces (hasPieces) has one more than replace takes separators out of it. A CR LF holds one
// LF and the fill makes it one LF, so for line breaks the LFs count as they stand. An empty
// separator leaves a value whole.
QString pieceCount(const QString& source, const engine::CutRule& rule, const QString& separator) {
    const QString value = inBytes(source);
    const qsizetype separatorBytes = separatorValue(rule).size();
    const QString more =
        separatorBytes == 0
            ? QStringLiteral("1")
            : QStringLiteral("(pg_catalog.octet_length(") + value +
                  QStringLiteral(") OPERATOR(pg_catalog.-) pg_catalog.octet_length(pg_catalog."
                                 "replace(") +
                  value + QStringLiteral(", ") + separator +
                  QStringLiteral(", ''))) OPERATOR(pg_catalog./) ") +
                  QString::number(separatorBytes) + QStringLiteral(" OPERATOR(pg_catalog.+) 1");
    return QStringLiteral("CASE WHEN ") + hasPieces(source) + QStringLiteral(" THEN ") + more +
           QStringLiteral(" ELSE 0 END");
}

// The pages of the largest table of the tree (the table itself and every table that inherits
// from it, partitions included), measured under the split's lock: the fill walks that many
// pages of each, in chunks, and no row of the table lies beyond.
qint64 largestPages(PgConnection& connection, const PgTableName& table) {
    return connection
        .exec(QStringLiteral(
                  "WITH RECURSIVE tree(relid) AS (SELECT pg_catalog.to_regclass($1::pg_catalog."
                  "text)::pg_catalog.oid UNION SELECT i.inhrelid FROM pg_catalog.pg_inherits i "
                  "JOIN tree t ON i.inhparent OPERATOR(pg_catalog.=) t.relid) "
                  "SELECT COALESCE(pg_catalog.max(pg_catalog.pg_relation_size(relid)), 0)::"
                  "pg_catalog.int8 OPERATOR(pg_catalog./) pg_catalog.current_setting("
                  "'block_size')::pg_catalog.int8 FROM tree"),
              {quoteTable(table).toUtf8()})
        .int64(0, 0);
}

// Whether nothing but the fill's own assignments can have written the new columns or the rows
// of the tree: no trigger of the table or of a table that inherits from it (a row trigger may
// change a new column or skip a record, any trigger may write rows), no rule that rewrites an
// UPDATE of them, and no enabled event trigger, which the ALTER TABLE would have fired. The
// checks of the server's own constraints are internal triggers and write nothing.
bool onlyTheFillWrites(PgConnection& connection, const PgTableName& table) {
    return connection
               .exec(QStringLiteral(
                         "WITH RECURSIVE tree(relid) AS (SELECT pg_catalog.to_regclass($1::"
                         "pg_catalog.text)::pg_catalog.oid UNION SELECT i.inhrelid FROM "
                         "pg_catalog.pg_inherits i JOIN tree t ON i.inhparent "
                         "OPERATOR(pg_catalog.=) t.relid) "
                         "SELECT NOT EXISTS (SELECT FROM pg_catalog.pg_trigger g JOIN tree ON "
                         "g.tgrelid OPERATOR(pg_catalog.=) tree.relid WHERE NOT g.tgisinternal) "
                         "AND NOT EXISTS (SELECT FROM pg_catalog.pg_rewrite r JOIN tree ON "
                         "r.ev_class OPERATOR(pg_catalog.=) tree.relid) "
                         "AND NOT EXISTS (SELECT FROM pg_catalog.pg_event_trigger e WHERE "
                         "e.evtenabled OPERATOR(pg_catalog.<>) 'D')"),
                     {quoteTable(table).toUtf8()})
               .bytes(0, 0) == "t";
}

// About a hundred chunks over the table, each of at least 128 pages: progress moves and a
// cancel lands between statements, and the statements themselves cost next to nothing.
qint64 pagesPerChunk(qint64 pages) {
    return std::max<qint64>(128, pages / 100 + 1);
}

QString tid(qint64 page) {
    return QStringLiteral("'(") + QString::number(page) + QStringLiteral(",0)'::pg_catalog.tid");
}

// How the fill gives each new column its piece.
enum class PieceForm {
    FromOneCut,   // all of them from one array of the value's pieces
    Alone,        // each found on its own; an empty piece means the value has no such piece
    AloneOrEmpty, // each found on its own, telling an empty piece from none
};

// Values up to this long are cut piece by piece (the server seldom compresses one so short, so
// the searches seldom unpack a copy each), while a record's searches, each from the value's start,
// read at most about half of shortRecordBytes together: measured, finding pieces alone wins up
// to about 8 KiB (20 pieces of 20 characters) and loses from about 20 KiB (20 of 50).
constexpr qint64 shortValueBytes = 2000;
constexpr qint64 shortRecordBytes = 8 * 1024;

// Building a value's array of pieces, and the sub-select that shares it among the columns,
// cost a short value more than finding each piece on its own does. A long value is cut once,
// or time and memory would grow with its size times the columns. The counting pass says how
// long the values are; it holds for the fill when nothing but the fill writes the table (a
// trigger could lengthen a value between two chunks). A value of another type would be made
// text again for every piece.
PieceForm pieceFormFor(const ServerSplit& split, bool fillAlone) {
    if (!fillAlone || !split.counted || separatorValue(split.rule).isEmpty() ||
        !textFormIsTheValue(split.field.typeOid))
        return PieceForm::FromOneCut;
    const qint64 longest = split.counted->longestBytes;
    if (longest > shortValueBytes || longest * split.add.size() > shortRecordBytes)
        return PieceForm::FromOneCut;
    return split.counted->emptyPieces ? PieceForm::AloneOrEmpty : PieceForm::Alone;
}

// SET of every new column from the one cut, made in a sub-select that OFFSET 0 keeps from
// being folded into each assignment.
QString fromOneCut(const ServerSplit& split, const QString& source, const QString& separator) {
    QStringList targets, pieces;
    for (int k = 1; k <= split.add.size(); ++k) {
        targets << quoteName(split.add.at(k - 1));
        pieces << QStringLiteral("cut.pieces[") + QString::number(k) + QLatin1Char(']');
    }
    return QLatin1Char('(') + targets.join(QLatin1String(", ")) + QStringLiteral(") = (SELECT ") +
           pieces.join(QLatin1String(", ")) + QStringLiteral(" FROM (SELECT ") +
           cutWith(source, split.rule, separator) + QStringLiteral(" AS pieces OFFSET 0) cut)");
}

// How the fill's UPDATEs are written.
struct FillPlan {
    PieceForm form = PieceForm::FromOneCut;
    // Records with no piece are passed over: their new columns stay Null, as a fill would
    // leave them, and they keep their row versions.
    bool passOverEmpty = false;
    // The leading pieces that every record the fill writes has: the search alone gives them.
    qint64 everyRecordHas = 0;
};

// What the fill may take from the counting pass. It holds when nothing but the fill writes
// the table (`fillAlone`: a trigger could change a value between two chunks, or skip a record).
FillPlan fillPlanFor(const ServerSplit& split, bool fillAlone) {
    FillPlan plan;
    plan.form = pieceFormFor(split, fillAlone);
    plan.passOverEmpty =
        fillAlone && split.countedWithPieces >= 0 && split.countedRecords > split.countedWithPieces;
    // Every record written has a piece then; none has fewer than the fewest counted.
    if (plan.form != PieceForm::FromOneCut && split.countedWithPieces >= 0)
        plan.everyRecordHas = split.counted->fewestPieces;
    return plan;
}

// SET of each new column from its own search. split_part finds the separator as string_to_array
// does, left to right and not overlapping, and gives the empty text where the value has fewer
// pieces; where an empty piece may be there, the value's count of pieces tells it from none.
QString eachAlone(const ServerSplit& split, const FillPlan& plan, const QString& source,
                  const QString& separator) {
    const QString value = cutValue(source, split.rule);
    const QString count = pieceCount(source, split.rule, separator);
    QStringList assignments;
    for (int k = 1; k <= split.add.size(); ++k) {
        const QString number = QString::number(k);
        QString piece = QStringLiteral("pg_catalog.split_part(") + value + QStringLiteral(", ") +
                        separator + QStringLiteral(", ") + number + QLatin1Char(')');
        if (k > plan.everyRecordHas) {
            piece = QStringLiteral("NULLIF(") + piece + QStringLiteral(", '')");
            if (plan.form == PieceForm::AloneOrEmpty)
                piece = QStringLiteral("COALESCE(") + piece + QStringLiteral(", CASE WHEN ") +
                        count + QStringLiteral(" OPERATOR(pg_catalog.>=) ") + number +
                        QStringLiteral(" THEN '' END)");
        }
        assignments << quoteName(split.add.at(k - 1)) + QStringLiteral(" = ") + piece;
    }
    return assignments.join(QLatin1String(", "));
}

// One UPDATE of the records whose row lies in pages [from, to) of each table of the tree (`to`
// < 0: from `from` on, for a server that cannot scan a range). The separator is the
// statement's parameter $2, a constant to the server, not a setting looked up for every
// record. Row versions this transaction wrote ($1, its id) are passed over: a record written
// by an earlier chunk whose new version landed in a later chunk's pages is not written twice.
QString fillStatement(const ServerSplit& split, const FillPlan& plan, qint64 from, qint64 to) {
    const QString source = textFormExpression(quoteName(split.field.name), split.field.typeOid);
    const QString separator = QStringLiteral("$2::pg_catalog.text");
    QString statement =
        QStringLiteral("UPDATE ") + quoteTable(split.table) + QStringLiteral(" SET ") +
        (plan.form == PieceForm::FromOneCut ? fromOneCut(split, source, separator)
                                            : eachAlone(split, plan, source, separator)) +
        QStringLiteral(" WHERE xmin OPERATOR(pg_catalog.<>) $1::pg_catalog.xid AND ctid "
                       "OPERATOR(pg_catalog.>=) ") +
        tid(from);
    if (to >= 0)
        statement += QStringLiteral(" AND ctid OPERATOR(pg_catalog.<) ") + tid(to);
    if (plan.passOverEmpty)
        statement += QStringLiteral(" AND ") + hasPieces(source);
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

QString cutExpression(const QString& source, const engine::CutRule& rule) {
    return cutWith(source, rule,
                   QStringLiteral("pg_catalog.current_setting('") + separatorSetting +
                       QStringLiteral("')"));
}

QString pieceExpression(const QString& source, const engine::CutRule& rule, int k) {
    return QLatin1Char('(') + cutExpression(source, rule) + QStringLiteral(")[") +
           QString::number(k) + QLatin1Char(']');
}

void bindSeparator(PgConnection& connection, const engine::CutRule& rule) {
    connection.exec(
        QStringLiteral("SELECT pg_catalog.set_config($1::pg_catalog.text, $2::pg_catalog.text, "
                       "true)"),
        {QByteArray(separatorSetting.data()), separatorValue(rule)});
}

namespace {

// `text` as a LIKE pattern that matches it alone, with LIKE's own escape character.
QByteArray likeLiteral(const QByteArray& text) {
    QByteArray literal;
    for (const char c : text) {
        if (c == '\\' || c == '%' || c == '_')
            literal += '\\';
        literal += c;
    }
    return literal;
}

// The patterns valueFacts reads as $2, $3 and $4: the separator first, last, and twice in a row.
QByteArrayList gapPatterns(const engine::CutRule& rule) {
    const QByteArray separator = likeLiteral(separatorValue(rule));
    return {separator + '%', '%' + separator, '%' + separator + separator + '%'};
}

// The columns the counting pass adds for CountedValues: the longest value in bytes, and
// whether a value may cut into an empty piece. It may where a separator starts or ends it or
// two follow each other (a separator that overlaps itself may show them where there is none:
// the fill then only takes more care than it needs). The patterns are matched byte by byte in
// the "C" collation, as the cut is made.
QString valueFacts(const QString& source, const engine::CutRule& rule) {
    const QString value = cutValue(source, rule);
    const auto like = [&](const char* pattern) {
        return value + QStringLiteral(" OPERATOR(pg_catalog.~~) ") + QLatin1String(pattern) +
               QStringLiteral("::pg_catalog.text");
    };
    const QString gaps = separatorValue(rule).isEmpty()
                             ? QStringLiteral("false")
                             : like("$2") + QStringLiteral(" OR ") + like("$3") +
                                   QStringLiteral(" OR ") + like("$4");
    return QStringLiteral(", pg_catalog.octet_length((") + source +
           QStringLiteral(")::pg_catalog.text) AS bytes, ") + gaps + QStringLiteral(" AS gaps");
}

} // namespace

bool tallyOnServer(PgConnection& connection, const PgTableName& table, const PgColumn& field,
                   const engine::CutRule& rule, engine::PieceTally& tally,
                   const std::function<bool()>& keepGoing, CountedValues* values) {
    const QString source = textFormExpression(quoteName(field.name), field.typeOid);
    const QString separator = QStringLiteral("$1::pg_catalog.text");
    QString aggregates = QStringLiteral("pg_catalog.count(*)");
    QString columns = pieceCount(source, rule, separator) + QStringLiteral(" AS pieces");
    // An empty separator cuts nothing, and the count names no separator then.
    QByteArrayList parameters;
    if (!separatorValue(rule).isEmpty())
        parameters << separatorValue(rule);
    if (values) {
        aggregates += QStringLiteral(", COALESCE(pg_catalog.max(bytes), 0)::pg_catalog.int8, "
                                     "COALESCE(pg_catalog.bool_or(gaps), false)");
        columns += valueFacts(source, rule);
        if (!parameters.isEmpty())
            parameters << gapPatterns(rule);
    }
    bool stopped = false;
    PgResult counted;
    try {
        counted = connection.execWatched(
            QStringLiteral("SELECT pieces::pg_catalog.int8, ") + aggregates +
                QStringLiteral(" FROM (SELECT ") + columns + QStringLiteral(" FROM ") +
                quoteTable(table) + QStringLiteral(") cut GROUP BY pieces ORDER BY pieces"),
            parameters, [&](const QString&) {
                stopped = stopped || !keepGoing();
                return !stopped;
            });
    } catch (const engine::EngineError&) {
        if (stopped)
            return false; // cancelled at our request
        throw;
    }
    if (stopped)
        return false; // asked to stop as the statement ended
    if (values)
        *values = CountedValues{0, false, 0};
    for (int row = 0; row < counted.rows(); ++row) {
        const qint64 pieces = counted.int64(row, 0);
        tally.addRecords(std::size_t(pieces), counted.int64(row, 1));
        if (values) {
            values->longestBytes = std::max(values->longestBytes, counted.int64(row, 2));
            values->emptyPieces = values->emptyPieces || counted.bytes(row, 3) == "t";
            if (pieces > 0 && values->fewestPieces == 0)
                values->fewestPieces = pieces; // the rows come in order of pieces
        }
    }
    return true;
}

engine::SplitApplied splitOnServer(PgConnection& connection, const ServerSplit& split,
                                   engine::SplitProgress& progress) {
    if (split.clientCut)
        preparePiecesTable(connection, split);
    for (const QString& column : split.drop)
        progress.columnChanging(true, column);
    if (!split.drop.isEmpty())
        connection.exec(alterColumns(split, QStringLiteral("DROP COLUMN "), {}, split.drop));
    for (const QString& column : split.add)
        progress.columnChanging(false, column);
    connection.exec(alterColumns(split, QStringLiteral("ADD COLUMN "),
                                 QStringLiteral(" pg_catalog.text"), split.add));
    // The seam hears of every record, one by one, as the server passes them.
    qint64 reported = 0;
    const auto reportUpTo = [&](qint64 passed) {
        for (; reported < passed; ++reported)
            progress.recordDone(reported + 1);
    };
    const auto keepGoing = [&](qint64 passed) {
        reportUpTo(passed);
        return progress.pause(nullptr);
    };
    engine::SplitApplied applied = split.clientCut ? fillFromClient(connection, split, keepGoing)
                                                   : fillOnServer(connection, split, keepGoing);
    if (applied.stopped)
        applied.records = reported; // what the server passed before it was cancelled
    else
        reportUpTo(applied.records);
    return applied;
}

engine::SplitApplied fillOnServer(PgConnection& connection, const ServerSplit& split,
                                  const std::function<bool(qint64)>& keepGoing) {
    // The fill runs in the transaction itself, never in a savepoint, so that every row
    // version it writes carries this id.
    const QByteArray transaction =
        connection
            .exec(QStringLiteral("SELECT pg_catalog.xid(pg_catalog.pg_current_xact_id())::"
                                 "pg_catalog.text"))
            .bytes(0, 0);
    const qint64 pages = largestPages(connection, split.table);
    // Before version 14 a range of row addresses is no scan of its own, and every chunk would
    // read the whole table: one statement then.
    const qint64 step = connection.serverVersion() >= 140000 ? pagesPerChunk(pages) : pages;
    const bool fillAlone = onlyTheFillWrites(connection, split.table);
    const FillPlan plan = fillPlanFor(split, fillAlone);
    engine::SplitApplied done;
    const auto watch = [&](const QString&) {
        if (keepGoing(done.records))
            return true;
        done.stopped = true;
        return false;
    };
    try {
        // Chunks end at the measured size: new row versions go past it mostly, and are not
        // read again. Without range scans the one statement takes the whole table.
        const bool ranged = step < pages;
        for (qint64 from = 0; !done.stopped; from += step) {
            const bool last = from + step >= pages;
            const qint64 to = !ranged ? -1 : std::min(from + step, pages);
            done.records += connection
                                .execWatched(fillStatement(split, plan, from, to),
                                             {transaction, separatorValue(split.rule)}, watch)
                                .affected();
            if (last || !watch(QString()))
                break;
        }
    } catch (const engine::EngineError&) {
        if (done.stopped)
            return done; // cancelled at our request: the caller rolls back
        throw;
    }
    if (done.stopped)
        return done;
    // done.records are the records the UPDATEs reached: a trigger that skips a record makes
    // them fewer than were counted, and the run then refuses to commit.
    if (plan.passOverEmpty && done.records == split.countedWithPieces)
        done.records = split.countedRecords; // the rest have no piece: nothing to write
    if (done.records == split.countedRecords && split.countedWithPieces >= 0 && fillAlone) {
        // The UPDATEs reached each counted record once, under the lock that kept the values as
        // they were counted, and gave its first column the first piece of its cut, which is
        // there exactly when the counting found the value has a piece (see pieceCount).
        done.recordsWritten = split.countedWithPieces;
        return done;
    }
    done.recordsWritten = recordsWithFirstPiece(connection, split);
    return done;
}

qint64 recordsWithFirstPiece(PgConnection& connection, const ServerSplit& split) {
    return connection
        .exec(QStringLiteral("SELECT pg_catalog.count(") + quoteName(split.add.first()) +
              QStringLiteral(") FROM ") + quoteTable(split.table))
        .int64(0, 0);
}

} // namespace tw::pg

/*
 * Fills the added columns with pieces cut in the program. A binary cursor hands over each row's
 * tableoid, ctid and the field's text form in batches. BatchCutter turns a batch into binary COPY
 * rows, copyIn sends them to the temporary pieces table, and one UPDATE joins them back to their
 * rows. The pieces table is then truncated for the next batch. preparePiecesTable must run first
 * in the same transaction, since the COPY and the UPDATE name the table it makes.
 */
#include "engines/postgres/PgClientFill.h"

#include "engine/EngineError.h"
#include "engines/postgres/PgBatchSize.h"
#include "engines/postgres/PgCopyRows.h"
#include "engines/postgres/PgNames.h"

#include <algorithm>

namespace tw::pg {

namespace {

const QLatin1String valuesCursor("tarrowind_split_values");
// pg_temp puts the table in the session's own temporary schema, whatever the search path.
const QLatin1String piecesTable("pg_temp.tarrowind_split_pieces");

} // namespace

std::optional<QString> piecesTableObstacle(PgConnection& connection) {
    const PgResult allowed = connection.exec(QStringLiteral(
        "SELECT pg_catalog.has_database_privilege(pg_catalog.current_database(), 'TEMPORARY')"));
    // The privilege comes back in boolean text form, so only "t" lets the table be made; any other
    // answer gives the refusal below.
    if (allowed.bytes(0, 0) == "t")
        return std::nullopt;
    return QStringLiteral("With these cut options the pieces are cut by the program and sent "
                          "back through a temporary table, and you may not create temporary "
                          "tables in this database. Nothing was changed. Ask for the TEMPORARY "
                          "right, or split with a plain separator.");
}

// Refuses before creating anything, then makes one text column per added column: two added columns
// give (rel oid, address tid, p1 text, p2 text). ON COMMIT DROP makes the table end with the
// transaction.
void preparePiecesTable(PgConnection& connection, const ServerSplit& split) {
    if (const std::optional<QString> refusal = piecesTableObstacle(connection))
        throw engine::EngineError(engine::ErrorNumber::NotSplittable, *refusal);
    QString columns;
    for (qsizetype k = 1; k <= split.add.size(); ++k)
        columns += QStringLiteral(", p") + QString::number(k) + QStringLiteral(" pg_catalog.text");
    connection.exec(QStringLiteral("CREATE TEMPORARY TABLE ") + piecesTable +
                    QStringLiteral(" (rel pg_catalog.oid, address pg_catalog.tid") + columns +
                    QStringLiteral(") ON COMMIT DROP"));
}

namespace {

// With two added columns the statement sets ("a", "b") = ROW(s.p1, s.p2). ROW keeps the form valid
// when only one column is added. tableoid is joined too because a ctid names a row only within one
// table, and a partitioned table's rows sit in several.
QString updateStatement(const ServerSplit& split) {
    QStringList targets, pieces;
    for (qsizetype k = 1; k <= split.add.size(); ++k) {
        targets << quoteName(split.add.at(k - 1));
        pieces << QStringLiteral("s.p") + QString::number(k);
    }
    return QStringLiteral("UPDATE ") + quoteTable(split.table) + QStringLiteral(" t SET (") +
           targets.join(QLatin1String(", ")) + QStringLiteral(") = ROW(") +
           pieces.join(QLatin1String(", ")) + QStringLiteral(") FROM ") + piecesTable +
           QStringLiteral(" s WHERE t.tableoid OPERATOR(pg_catalog.=) s.rel AND t.ctid "
                          "OPERATOR(pg_catalog.=) s.address");
}

// Cuts one batch of the cursor's rows into COPY rows of the pieces table.
class BatchCutter {
  public:
    BatchCutter(const ServerSplit& split) : split_(split) {}

    // Writes one COPY row per cursor row: the oid and tid bytes as the binary cursor gave them,
    // then one field per added column. recordsSeen numbers rows from 1 across batches for the
    // messages; withPieces counts the rows with at least one piece.
    QByteArray cut(const PgResult& batch, qint64& recordsSeen, qint64& withPieces) {
        QByteArray rows;
        const auto columns = quint16(2 + split_.add.size());
        for (int row = 0; row < batch.rows(); ++row) {
            ++recordsSeen;
            appendBigEndian16(rows, columns);
            appendField(rows, PQgetvalue(batch.get(), row, 0), PQgetlength(batch.get(), row, 0));
            appendField(rows, PQgetvalue(batch.get(), row, 1), PQgetlength(batch.get(), row, 1));
            pieces_.clear();
            // A Null value is not cut, so every piece of its row is Null.
            if (!batch.isNull(row, 2) &&
                !split_.clientCut(std::string_view(PQgetvalue(batch.get(), row, 2),
                                                   std::size_t(PQgetlength(batch.get(), row, 2))),
                                  pieces_))
                throw engine::EngineError(
                    engine::ErrorNumber::NotSplittable,
                    engine::uncutReasonOf(QStringLiteral("record %1").arg(recordsSeen)));
            // With two added columns, three pieces throw, and a single piece is followed by one
            // Null field.
            if (pieces_.size() > std::size_t(split_.add.size()))
                throw engine::EngineError(engine::ErrorNumber::NotSplittable,
                                          engine::tooManyPieces(recordsSeen));
            withPieces += pieces_.empty() ? 0 : 1;
            for (const std::string_view piece : pieces_)
                appendField(rows, piece.data(), qsizetype(piece.size()));
            for (auto k = qsizetype(pieces_.size()); k < split_.add.size(); ++k)
                appendBigEndian32(rows, -1); // Null: the value has no such piece
        }
        return rows;
    }

  private:
    const ServerSplit& split_;
    std::vector<std::string_view> pieces_;
};

} // namespace

engine::SplitApplied fillFromClient(PgConnection& connection, const ServerSplit& split,
                                    const std::function<bool(qint64)>& keepGoing) {
    // The cursor reads the rows as they were when it opened: the new versions the batches
    // write are never read again. BINARY hands the table's oid and the row's address over in
    // the form the COPY takes them back.
    connection.exec(QStringLiteral("DECLARE ") + valuesCursor +
                    QStringLiteral(" NO SCROLL BINARY CURSOR FOR SELECT tableoid, ctid, ") +
                    textFormExpression(quoteName(split.field.name), split.field.typeOid) +
                    QStringLiteral(" FROM ") + quoteTable(split.table));
    const QString update = updateStatement(split);
    BatchCutter cutter(split);
    engine::SplitApplied done;
    qint64 seen = 0;
    // The batch size starts at firstBatchRows and is recomputed by nextBatchRows from the last
    // batch's COPY byte count.
    for (qint64 rows = firstBatchRows;;) {
        const PgResult batch =
            connection.exec(QStringLiteral("FETCH FORWARD ") + QString::number(rows) +
                            QStringLiteral(" FROM ") + valuesCursor);
        if (batch.rows() == 0)
            break;
        const QByteArray pieces = cutter.cut(batch, seen, done.recordsWritten);
        connection.copyIn(piecesTable, pieces);
        done.records += connection.exec(update).affected();
        // Emptied so that the next UPDATE joins only the next batch's pieces.
        connection.exec(QStringLiteral("TRUNCATE ") + piecesTable);
        // Asked after each batch with the number of rows updated so far; on false, returns at once
        // with stopped set.
        if (!keepGoing(done.records)) {
            done.stopped = true;
            return done;
        }
        rows = nextBatchRows(rows, pieces.size());
    }
    connection.exec(QStringLiteral("CLOSE ") + valuesCursor);
    connection.exec(QStringLiteral("DROP TABLE ") + piecesTable);
    // The final count comes from the server and replaces the running count that cut kept while the
    // batches ran.
    done.recordsWritten = recordsWithFirstPiece(connection, split);
    return done;
}

} // namespace tw::pg

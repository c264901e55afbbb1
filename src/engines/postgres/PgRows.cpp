/*
 * Turns cells of a server result into QVariants and reads a table's rows in two ways. TableCursor
 * declares a server-side cursor, tarrowind_rows, in a read-only transaction of its own when the
 * connection has none, and holds one FETCH batch at a time. TableWindows answers each window with
 * one SELECT ordered by physical address, and keeps in boundaries_ the key of each window's last
 * row so a later window starts after it. Both convert cells through valueOf.
 */
#include "engines/postgres/PgRows.h"

#include "engine/AdoType.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

#include <limits>

namespace tw::pg {

namespace {

// Rows per FETCH; a batch that comes back with fewer marks the cursor's end.
constexpr int batchRows = 2000;

// An empty `columns` takes every column listColumns gives; each name is quoted, so any name the
// server accepts goes into the statement.
QString selectList(PgConnection& connection, const PgTableName& table, const QStringList& columns) {
    QStringList names = columns;
    if (names.isEmpty())
        for (const PgColumn& column : listColumns(connection, table))
            names << column.name;
    QStringList quoted;
    for (const QString& name : names)
        quoted << quoteName(name);
    return quoted.join(QLatin1String(", "));
}

// Both readers call this at their first rowCount and keep the answer in count_, so later changes
// to the table are not seen.
qint64 countRows(PgConnection& connection, const PgTableName& table) {
    return connection.exec(QStringLiteral("SELECT pg_catalog.count(*) FROM ") + quoteTable(table))
        .int64(0, 0);
}

class TableCursor final : public engine::Cursor {
  public:
    TableCursor(std::shared_ptr<PgConnection> connection, const PgTableName& table,
                const QStringList& columns)
        : connection_(std::move(connection)), table_(table) {
        // A cursor without WITH HOLD lives only inside a transaction block, so one is begun when
        // there is none; close then ends it with COMMIT, which drops the cursor too.
        ownTransaction_ = !connection_->inTransaction();
        if (ownTransaction_)
            connection_->exec(QStringLiteral("BEGIN READ ONLY"));
        // A throwing constructor runs no destructor, so close is called here before the error goes
        // on.
        try {
            connection_->exec(
                QStringLiteral("DECLARE tarrowind_rows NO SCROLL CURSOR FOR SELECT ") +
                selectList(*connection_, table_, columns) + QStringLiteral(" FROM ") +
                quoteTable(table_));
            // Fetched at once so the column methods, which read this batch's field descriptions,
            // can answer before next is called.
            fetch();
        } catch (...) {
            close();
            throw;
        }
    }
    ~TableCursor() override { close(); }

    int columnCount() const override { return batch_.columns(); }
    QString columnName(int column) const override {
        return QString::fromUtf8(PQfname(batch_.get(), column));
    }
    int columnType(int column) const override {
        return adoTypeForOid(PQftype(batch_.get(), column));
    }
    // row_ starts at -1, so the first call moves to row 0 of the constructor's batch. For a table
    // of exactly 2000 rows the first batch is full, the next FETCH returns 0 rows and next returns
    // false.
    bool next() override {
        if (++row_ < batch_.rows())
            return true;
        if (done_)
            return false;
        fetch();
        row_ = 0;
        return row_ < batch_.rows();
    }
    QVariant value(int column) const override { return valueOf(batch_, row_, column); }
    qint64 rowCount() override {
        if (count_ < 0)
            count_ = countRows(*connection_, table_);
        return count_;
    }

  private:
    void fetch() {
        batch_ = connection_->exec(
            QStringLiteral("FETCH FORWARD %1 FROM tarrowind_rows").arg(batchRows));
        done_ = batch_.rows() < batchRows;
    }
    // Runs from the destructor, so errors are swallowed. Inside the caller's transaction, CLOSE
    // frees the cursor name without ending that transaction.
    void close() {
        try {
            if (ownTransaction_)
                connection_->exec(QStringLiteral("COMMIT"));
            else
                connection_->exec(QStringLiteral("CLOSE tarrowind_rows"));
        } catch (...) {
            // A lost connection has closed the cursor already.
        }
        ownTransaction_ = false;
    }

    std::shared_ptr<PgConnection> connection_;
    PgTableName table_;
    PgResult batch_;
    int row_ = -1;
    bool done_ = false;
    bool ownTransaction_ = false;
    qint64 count_ = -1;
};

class TableWindows final : public engine::RowSource {
  public:
    TableWindows(std::shared_ptr<PgConnection> connection, const PgTableName& table,
                 const QStringList& columns)
        : connection_(std::move(connection)), table_(table),
          select_(selectList(*connection_, table, columns)) {
        // to_regclass resolves the quoted name as the server would. relkind r (ordinary table) and
        // m (materialized view) key on ctid, p (partitioned) on tableoid and ctid; any other kind,
        // or no match, leaves key_ empty.
        const PgResult kind = connection_->exec(
            QStringLiteral("SELECT relkind FROM pg_catalog.pg_class WHERE oid "
                           "OPERATOR(pg_catalog.=) pg_catalog.to_regclass($1::pg_catalog.text)"),
            {quoteTable(table_).toUtf8()});
        const QByteArray relkind = kind.rows() ? kind.bytes(0, 0) : QByteArray();
        // Rows of a partitioned table share physical addresses across partitions.
        if (relkind == "r" || relkind == "m")
            key_ = {QStringLiteral("ctid")}, keyTypes_ = {QStringLiteral("pg_catalog.tid")};
        else if (relkind == "p")
            key_ = {QStringLiteral("tableoid"), QStringLiteral("ctid")},
            keyTypes_ = {QStringLiteral("pg_catalog.oid"), QStringLiteral("pg_catalog.tid")};
        const PgResult names =
            connection_->exec(QStringLiteral("SELECT ") + select_ + QStringLiteral(" FROM ") +
                              quoteTable(table_) + QStringLiteral(" LIMIT 0"));
        for (int c = 0; c < names.columns(); ++c)
            names_ << QString::fromUtf8(PQfname(names.get(), c));
    }

    QStringList columnNames() const override { return names_; }
    qint64 rowCount() override {
        if (count_ < 0)
            count_ = countRows(*connection_, table_);
        return count_;
    }

    // boundaries_ maps an offset to the key of the row just before it; upper_bound then one step
    // back finds the greatest known offset at or below the one asked. After a window of 50 rows at
    // offset 0, boundaries_[50] holds row 49's ctid, and a request for offset 120 reads rows after
    // that ctid with OFFSET 70.
    std::vector<std::vector<QVariant>> fetch(qint64 offset, int count) override {
        std::vector<std::vector<QVariant>> rows;
        if (count <= 0)
            return rows;
        auto start = boundaries_.upper_bound(offset);
        QByteArrayList parameters;
        QString where;
        qint64 skip = offset;
        // With no key, or no boundary at or below offset, the whole offset is skipped from the
        // table's start.
        if (!key_.isEmpty() && start != boundaries_.begin()) {
            --start;
            skip = offset - start->first;
            parameters = start->second;
            QStringList placeholders;
            for (int i = 0; i < key_.size(); ++i)
                placeholders << QLatin1Char('$') + QString::number(i + 1) + QLatin1String("::") +
                                    keyTypes_.at(i);
            where = QStringLiteral(" WHERE (") + key_.join(QLatin1String(", ")) +
                    QStringLiteral(") OPERATOR(pg_catalog.>) (") +
                    placeholders.join(QLatin1String(", ")) + QLatin1Char(')');
        }
        // The keys come first in the select list in text form, which a later window sends back as
        // $1, $2 with the ::tid or ::oid cast.
        QStringList keyText;
        // Named apart, or ORDER BY would sort by the text instead of the address.
        for (int i = 0; i < key_.size(); ++i)
            keyText << key_.at(i) + QStringLiteral("::pg_catalog.text AS tarrowind_key") +
                           QString::number(i);
        const QString order = key_.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" ORDER BY ") + key_.join(QLatin1String(", "));
        // Names go in by concatenation: a "%" in a column's name is only a character.
        const QString keys =
            keyText.isEmpty() ? QString() : keyText.join(QLatin1String(", ")) + QLatin1String(", ");
        const PgResult result = connection_->exec(
            QStringLiteral("SELECT ") + keys + select_ + QStringLiteral(" FROM ") +
                quoteTable(table_) + where + order + QStringLiteral(" OFFSET ") +
                QString::number(skip) + QStringLiteral(" LIMIT ") + QString::number(count),
            parameters);
        const int first = int(key_.size());
        for (int row = 0; row < result.rows(); ++row) {
            std::vector<QVariant> values;
            for (int c = first; c < result.columns(); ++c)
                values.push_back(valueOf(result, row, c));
            rows.push_back(std::move(values));
        }
        // A window shorter than asked, at the table's end, still records where it ended; an empty
        // one records nothing.
        if (!key_.isEmpty() && result.rows() > 0) {
            QByteArrayList last;
            for (int i = 0; i < first; ++i)
                last << result.bytes(result.rows() - 1, i);
            boundaries_[offset + result.rows()] = last;
        }
        return rows;
    }

  private:
    std::shared_ptr<PgConnection> connection_;
    PgTableName table_;
    QString select_;
    QStringList names_;
    QStringList key_; // empty for views: plain offsets
    QStringList keyTypes_;
    std::map<qint64, QByteArrayList> boundaries_; // row offset -> key of the row before it
    qint64 count_ = -1;
};

// The server writes them as Infinity, -Infinity and NaN, which toDouble does not read.
QVariant floatValue(const QByteArray& text) {
    if (text == "Infinity")
        return QVariant(std::numeric_limits<double>::infinity());
    if (text == "-Infinity")
        return QVariant(-std::numeric_limits<double>::infinity());
    if (text == "NaN")
        return QVariant(std::numeric_limits<double>::quiet_NaN());
    return QVariant(text.toDouble());
}

// Dates and timestamps of the years 1 to 9999 as QDate and QDateTime; the others (before the
// year 1, after 9999, infinity) as the text the split writes for them, since a QDate would
// lose the era or the value.
QVariant dateValue(const QByteArray& text, bool dateOnly) {
    const QString written = QString::fromLatin1(text);
    if (written == QLatin1String("infinity") || written == QLatin1String("-infinity"))
        return QVariant(written);
    static const QRegularExpression form(
        QStringLiteral("^(\\d+-\\d\\d-\\d\\d)(?: (\\d\\d:\\d\\d:\\d\\d))?.*?( BC)?$"));
    const QRegularExpressionMatch parts = form.match(written);
    const bool bc = parts.hasMatch() && !parts.captured(3).isEmpty();
    // A year of five or more digits puts the first dash past index 4, so the value counts as wide;
    // a BC value keeps " BC" at the end, and a date alone gets the time 00:00:00.
    const bool wide = parts.hasMatch() && parts.captured(1).indexOf(QLatin1Char('-')) > 4;
    if (bc || wide) {
        const QString time = dateOnly || parts.captured(2).isEmpty() ? QStringLiteral("00:00:00")
                                                                     : parts.captured(2);
        return QVariant(parts.captured(1) + QLatin1Char(' ') + time +
                        (bc ? QStringLiteral(" BC") : QString()));
    }
    if (dateOnly)
        return QVariant(QDate::fromString(written, Qt::ISODate));
    // left(19) keeps the date and whole seconds and drops any fraction or zone offset written
    // after them.
    return QVariant(QDateTime::fromString(written.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

} // namespace

// A Null cell gives an invalid QVariant. The case comes from adoTypeForOid of the column's type
// oid; in the Date case the oid compared with 1082 decides dateOnly.
QVariant valueOf(const PgResult& result, int row, int column) {
    if (result.isNull(row, column))
        return {};
    const QByteArray text = result.bytes(row, column);
    switch (adoTypeForOid(PQftype(result.get(), column))) {
    case engine::AdoType::SmallInt:
    case engine::AdoType::Integer:
    case engine::AdoType::BigInt:
        return QVariant(text.toLongLong());
    case engine::AdoType::Single:
    case engine::AdoType::Double:
        return floatValue(text);
    case engine::AdoType::Boolean:
        return QVariant(text == "t");
    case engine::AdoType::Date:
        return dateValue(text, PQftype(result.get(), column) == 1082);
    case engine::AdoType::Guid:
        return QVariant(QUuid(QString::fromLatin1(text)));
    case engine::AdoType::LongVarBinary:
        // mid(2) drops the \x prefix of bytea's hex output form.
        return QVariant(QByteArray::fromHex(text.mid(2)));
    default:
        return QVariant(QString::fromUtf8(text));
    }
}

std::unique_ptr<engine::Cursor> openTableCursor(std::shared_ptr<PgConnection> connection,
                                                const PgTableName& table,
                                                const QStringList& columns) {
    return std::make_unique<TableCursor>(std::move(connection), table, columns);
}

std::unique_ptr<engine::RowSource> openTableWindows(std::shared_ptr<PgConnection> connection,
                                                    const PgTableName& table,
                                                    const QStringList& columns) {
    return std::make_unique<TableWindows>(std::move(connection), table, columns);
}

} // namespace tw::pg

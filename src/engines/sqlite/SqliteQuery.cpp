// Reading tables: the forward cursor behind a recordset and the windowed rows of a grid.
#include "engine/EngineError.h"
#include "engines/sqlite/SqliteBackend.h"
#include "engines/sqlite/SqliteStatement.h"
#include "engines/sqlite/SqliteTypes.h"

namespace tw::sqlite {

namespace {

// The query is wrapped as a subquery, so any select text can be counted; count(*) always yields
// exactly one row, so one step is enough.
qint64 countRows(sqlite3* db, const QString& sql) {
    SqliteStatement count(db, QStringLiteral("SELECT count(*) FROM (%1)").arg(sql));
    count.step();
    return count.int64(0);
}

// The statement is prepared when the cursor is built, and each column's type is mapped once from
// its declared type. next and value then read through that one open statement.
class SqliteCursor final : public engine::Cursor {
  public:
    SqliteCursor(sqlite3* db, const QString& sql) : db_(db), sql_(sql), statement_(db, sql) {
        for (int c = 0; c < statement_.columnCount(); ++c)
            types_.push_back(adoTypeForDeclaration(statement_.declaredType(c)));
    }

    int columnCount() const override { return statement_.columnCount(); }
    QString columnName(int column) const override { return statement_.columnName(column); }
    // Uses at(), so a column outside 0 to columnCount()-1 throws std::out_of_range.
    int columnType(int column) const override { return types_.at(std::size_t(column)); }
    bool next() override { return statement_.step(); }
    QVariant value(int column) const override { return statement_.value(column); }

    // Counted by a second, separate statement on the first call and cached from then on; -1 means
    // not yet counted. Stepping the cursor does not move this number.
    qint64 rowCount() override {
        if (count_ < 0)
            count_ = countRows(db_, sql_);
        return count_;
    }

  private:
    sqlite3* db_;
    QString sql_;
    SqliteStatement statement_;
    std::vector<int> types_;
    qint64 count_ = -1;
};

// Holds no open statement between calls: the constructor's probe is finalized on return, and each
// window prepares its own statement.
class SqliteRowSource final : public engine::RowSource {
  public:
    SqliteRowSource(sqlite3* db, const QString& sql) : db_(db), sql_(sql) {
        SqliteStatement probe(db, sql); // checks the text and learns the columns
        for (int c = 0; c < probe.columnCount(); ++c)
            names_ << probe.columnName(c);
    }

    QStringList columnNames() const override { return names_; }

    qint64 rowCount() override {
        if (count_ < 0)
            count_ = countRows(db_, sql_);
        return count_;
    }

    // The window has the width of the probed column names. For example, offset 200 and count 50
    // return the select's rows 201 to 250, or fewer at the end.
    std::vector<std::vector<QVariant>> fetch(qint64 offset, int count) override {
        // Prepared afresh and finalized at once: no read stays open between windows.
        SqliteStatement window(db_,
                               QStringLiteral("SELECT * FROM (%1) LIMIT ?1 OFFSET ?2").arg(sql_));
        window.bindInt(1, count);
        window.bindInt(2, offset);
        std::vector<std::vector<QVariant>> rows;
        while (window.step()) {
            std::vector<QVariant> row;
            row.reserve(std::size_t(names_.size()));
            for (int c = 0; c < names_.size(); ++c)
                row.push_back(window.value(c));
            rows.push_back(std::move(row));
        }
        return rows;
    }

  private:
    sqlite3* db_;
    QString sql_;
    QStringList names_;
    qint64 count_ = -1;
};

} // namespace

// An empty column list selects "*". Otherwise each requested column is quoted and listed in the
// given order.
QString SqliteBackend::selectText(const engine::ReadRequest& request) const {
    QStringList columns;
    for (const QString& column : request.columns)
        columns << quoteIdentifier(column);
    return QStringLiteral("SELECT %1 FROM %2")
        .arg(columns.isEmpty() ? QStringLiteral("*") : columns.join(QLatin1String(", ")),
             quoteTable(request.table));
}

// A forward cursor that reads through one live statement.
std::unique_ptr<engine::Cursor> SqliteBackend::readRows(const engine::ReadRequest& request) {
    return std::make_unique<SqliteCursor>(handle(), selectText(request));
}

// Windows that reopen the same select text on each fetch.
std::unique_ptr<engine::RowSource> SqliteBackend::rowWindows(const engine::ReadRequest& request) {
    return std::make_unique<SqliteRowSource>(handle(), selectText(request));
}

} // namespace tw::sqlite

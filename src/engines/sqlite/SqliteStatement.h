#pragma once

#include <QString>
#include <QVariant>
#include <sqlite3.h>

namespace tw::sqlite {

// Turns SQLite's failure on this connection into an EngineError with a clear description.
[[noreturn]] void throwSqliteError(sqlite3* db, int code, const QString& context = {});

// One prepared statement, finalized when released. Preparing refuses any text after the
// first statement, so such text is never run.
class SqliteStatement {
  public:
    SqliteStatement() = default; // holds nothing until a prepared one is moved in
    SqliteStatement(sqlite3* db, const QString& sql);
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    ~SqliteStatement();

    // True while a row is available; false once the statement is done.
    bool step();
    void reset();
    void bind(int index, const QVariant& value);
    void bindText(int index, const QString& text);
    void bindNull(int index);
    void bindInt(int index, qint64 value);

    int columnCount() const;
    QString columnName(int column) const;
    QString declaredType(int column) const;
    QVariant value(int column) const;
    qint64 int64(int column) const;
    QString text(int column) const;
    bool isNull(int column) const;

    sqlite3_stmt* handle() const { return stmt_; }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace tw::sqlite

#pragma once

#include "../Backend.h"
#include "../OpenRequest.h"

#include <memory>
#include <sqlite3.h>

namespace tw::data {

// Closes a connection when its owner lets go of it.
struct SqliteCloser {
    void operator()(sqlite3* db) const;
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// The embedded default engine. Opens existing files only, never creates one, and never
// changes a file's own settings (journal mode and the like).
class SqliteBackend final : public Backend {
  public:
    explicit SqliteBackend(const OpenRequest& request);

    QString quoteIdentifier(const QString& name) const override;
    QString quoteTable(const TableRef& table) const override;
    bool sameIdentifier(const QString& a, const QString& b) const override;
    int maxColumns() const override;

    std::vector<TableEntry> tables() override;
    std::vector<ColumnInfo> columns(const TableRef& table) override;

    std::unique_ptr<Cursor> readRows(const ReadRequest& request) override;
    std::unique_ptr<RowSource> rowWindows(const ReadRequest& request) override;
    void scanText(const TableRef& table, const QString& column,
                  const std::function<bool(std::string_view)>& visit) override;

    void execute(const QString& sql) override;
    std::unique_ptr<WriteSession> beginWrite(const TableRef& table) override;

    sqlite3* handle() const { return db_.get(); }

    // How records of a table are found again: an alias of its rowid, or else its primary key.
    struct Identity {
        QString rowidAlias;     // empty when the table has no rowid
        QStringList keyColumns; // else the primary key, or else every column
    };
    Identity identityOf(const TableRef& table);

    // The SELECT of the chosen columns (every column when none are chosen) of a table.
    QString selectText(const ReadRequest& request) const;

  private:
    SqliteHandle db_;
    bool readOnly_ = false;
};

} // namespace tw::data

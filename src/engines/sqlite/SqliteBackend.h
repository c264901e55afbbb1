#pragma once

#include "engine/Backend.h"
#include "engine/OpenRequest.h"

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
    std::optional<QString> splitObstacle(const TableRef& table, const QStringList& drop,
                                         const QStringList& add) override;

    sqlite3* handle() const { return db_.get(); }

    // How records of a table are found again: its rowid (under a name no column hides, or as
    // its INTEGER PRIMARY KEY column), or else a primary key that is unique and never Null.
    struct Identity {
        QString rowidAlias;         // empty when the rowid cannot be reached
        bool rowidIsColumn = false; // the alias is a column's name, quoted in statements
        QStringList keyColumns;     // else the primary key
    };
    // Throws EngineError (NotSplittable) for a table with no such identity: its records cannot
    // be told apart, so a write could reach another record than the one it is for.
    Identity identityOf(const TableRef& table);
    // The rowid as statements write it.
    QString rowidSql(const Identity& identity) const;
    // A record as a message names it: "rowid 5", or the key's values.
    QString recordName(const Identity& identity, const QVariantList& key) const;

    // The type of the new text columns: STRICT tables take only the engine's own type names;
    // every other table keeps VARCHAR.
    QString textColumnType(const TableRef& table);

    // The SELECT of the chosen columns (every column when none are chosen) of a table.
    QString selectText(const ReadRequest& request) const;

  private:
    SqliteHandle db_;
    bool readOnly_ = false;
};

} // namespace tw::data

#pragma once

#include "engine/Backend.h"
#include "engine/OpenRequest.h"
#include "engine/RowsTable.h"
#include "engine/SplitUndo.h"
#include "engine/StatementExecution.h"

#include <memory>
#include <sqlite3.h>

namespace tw::sqlite {

// Closes a connection when its owner lets go of it.
struct SqliteCloser {
    void operator()(sqlite3* db) const;
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// The embedded default engine. Opens existing files only, never creates one, and never
// changes a file's own settings (journal mode and the like).
class SqliteBackend final : public engine::Backend,
                            public engine::StatementExecution,
                            public engine::RowsTableCreation,
                            public engine::SplitUndoing {
  public:
    explicit SqliteBackend(const engine::OpenRequest& request);

    QString quoteIdentifier(const QString& name) const override;
    QString quoteTable(const engine::TableRef& table) const override;
    bool sameIdentifier(const QString& a, const QString& b) const override;
    int maxColumns() const override;

    std::vector<engine::TableEntry> tables() override;
    std::vector<engine::ColumnInfo> columns(const engine::TableRef& table) override;

    std::unique_ptr<engine::Cursor> readRows(const engine::ReadRequest& request) override;
    std::unique_ptr<engine::RowSource> rowWindows(const engine::ReadRequest& request) override;
    void scanText(const engine::TableRef& table, const QString& column,
                  const std::function<bool(std::string_view)>& visit) override;

    void execute(const QString& sql) override;
    std::unique_ptr<engine::WriteSession> beginWrite(const engine::TableRef& table) override;
    std::optional<QString> splitObstacle(const engine::TableRef& table, const QStringList& drop,
                                         const QStringList& add) override;
    QStringList rowsTableColumns(const engine::TableRef& source, const QString& label) override;
    std::optional<QString> rowsTableObstacle(const engine::TableRef& source,
                                             const engine::RowsTableWork& work) override;

    std::vector<engine::UndoEntry> undoEntries() override;
    std::optional<engine::UndoEntry> undoEntry(const engine::TableRef& table) override;
    std::optional<QString> undoObstacle(const engine::TableRef& table) override;
    bool undoSplit(const engine::TableRef& table, const std::function<bool()>& keepGoing) override;
    bool forgetUndo(const engine::TableRef& table) override;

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
    Identity identityOf(const engine::TableRef& table);
    // The rowid as statements write it.
    QString rowidSql(const Identity& identity) const;
    // A record as a message names it: "rowid 5", or the key's values.
    QString recordName(const Identity& identity, const QVariantList& key) const;

    // The type of the new text columns: STRICT tables take only the engine's own type names;
    // every other table keeps VARCHAR.
    QString textColumnType(const engine::TableRef& table);

    // The SELECT of the chosen columns (every column when none are chosen) of a table.
    QString selectText(const engine::ReadRequest& request) const;

  private:
    SqliteHandle db_;
    bool readOnly_ = false;
};

} // namespace tw::sqlite

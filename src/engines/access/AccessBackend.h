#pragma once

#include "engine/Backend.h"
#include "engine/OpenRequest.h"
#include "engine/RowsTable.h"
#include "engine/SplitUndo.h"
#include "engine/StatementExecution.h"

#include <memory>
#include <optional>

namespace tw::access {

class AccessDatabase;

// Opens a Jet 3, Jet 4 or ACE file with the native engine, or throws EngineError.
std::shared_ptr<engine::Backend> openAccessFile(const engine::OpenRequest& request);

// The native Access engine. It reads the file through a read-only handle; a change is made on
// a copy that replaces the file at commit, after which the file is read afresh.
class AccessBackend final : public engine::Backend,
                            public engine::StatementExecution,
                            public engine::SplitUndoing,
                            public engine::RowsTableCreation {
  public:
    AccessBackend(std::shared_ptr<AccessDatabase> db, QString path, QString password);

    QString quoteIdentifier(const QString& name) const override;
    bool sameIdentifier(const QString& a, const QString& b) const override;
    int maxColumns() const override { return 255; }

    std::vector<engine::TableEntry> tables() override;
    std::vector<engine::ColumnInfo> columns(const engine::TableRef& table) override;

    std::unique_ptr<engine::Cursor> readRows(const engine::ReadRequest& request) override;
    std::unique_ptr<engine::RowSource> rowWindows(const engine::ReadRequest& request) override;
    void scanText(const engine::TableRef& table, const QString& column,
                  const std::function<bool(std::string_view)>& visit) override;
    bool tallyPieces(const engine::TableRef& table, const QString& column,
                     const engine::PieceCutter& cut, const engine::CutRule& rule,
                     const engine::PieceCheck& check, engine::PieceTally& tally,
                     const std::function<bool()>& keepGoing) override;

    void execute(const QString& sql) override;
    std::unique_ptr<engine::WriteSession> beginWrite(const engine::TableRef& table) override;
    // The writer's own refusals, asked without changing anything.
    std::optional<QString> splitObstacle(const engine::TableRef& table, const QStringList& drop,
                                         const QStringList& add) override;
    std::optional<QString> recordObstacle(const engine::TableRef& table,
                                          const engine::SplitWork& work) override;
    engine::PieceCheck pieceCheck(const engine::TableRef& table) override;

    // The pieces as rows of a new table keyed by the source's primary key (see
    // AccessRowsTable.h).
    QStringList rowsTableColumns(const engine::TableRef& source, const QString& label) override;
    std::optional<QString> rowsTableObstacle(const engine::TableRef& source,
                                             const engine::RowsTableWork& work) override;

    std::vector<engine::UndoEntry> undoEntries() override;
    std::optional<engine::UndoEntry> undoEntry(const engine::TableRef& table) override;
    std::optional<QString> undoObstacle(const engine::TableRef& table) override;
    bool undoSplit(const engine::TableRef& table, const std::function<bool()>& keepGoing) override;
    bool forgetUndo(const engine::TableRef& table) override;

  private:
    void reopen();
    // An Access file has no schemas: a table named with one does not exist here.
    const QString& tableName(const engine::TableRef& table) const;
    // What stops any change of `table` before its copy is made (the file, the table), asked by
    // every dry run, so that it refuses what the run would.
    std::optional<QString> writeObstacle(const QString& table) const;

    std::shared_ptr<AccessDatabase> db_;
    QString path_;
    QString password_;
};

} // namespace tw::access

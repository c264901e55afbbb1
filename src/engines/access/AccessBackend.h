#pragma once

#include "engine/Backend.h"
#include "engine/OpenRequest.h"
#include "engine/SplitUndo.h"

#include <memory>

namespace tw::data {

namespace access {
class AccessDatabase;
}

// Opens a Jet 3, Jet 4 or ACE file with the native engine, or throws EngineError.
std::shared_ptr<Backend> openAccessFile(const OpenRequest& request);

// The native Access engine. It reads the file through a read-only handle; a change is made on
// a copy that replaces the file at commit, after which the file is read afresh.
class AccessBackend final : public Backend, public engine::SplitUndoing {
  public:
    AccessBackend(std::shared_ptr<access::AccessDatabase> db, QString path, QString password);

    QString quoteIdentifier(const QString& name) const override;
    bool sameIdentifier(const QString& a, const QString& b) const override;
    int maxColumns() const override { return 255; }

    std::vector<TableEntry> tables() override;
    std::vector<ColumnInfo> columns(const TableRef& table) override;

    std::unique_ptr<Cursor> readRows(const ReadRequest& request) override;
    std::unique_ptr<RowSource> rowWindows(const ReadRequest& request) override;
    void scanText(const TableRef& table, const QString& column,
                  const std::function<bool(std::string_view)>& visit) override;
    bool tallyPieces(const TableRef& table, const QString& column, const PieceCutter& cut,
                     const CutRule& rule, const PieceCheck& check, PieceTally& tally,
                     const std::function<bool()>& keepGoing) override;

    void execute(const QString& sql) override;
    std::unique_ptr<WriteSession> beginWrite(const TableRef& table) override;
    // The writer's own refusals, asked without changing anything.
    std::optional<QString> splitObstacle(const TableRef& table, const QStringList& drop,
                                         const QStringList& add) override;
    std::optional<QString> recordObstacle(const TableRef& table, const SplitWork& work) override;
    PieceCheck pieceCheck(const TableRef& table) override;

    std::vector<engine::UndoEntry> undoEntries() override;
    std::optional<engine::UndoEntry> undoEntry(const TableRef& table) override;
    std::optional<QString> undoObstacle(const TableRef& table) override;
    bool undoSplit(const TableRef& table, const std::function<bool()>& keepGoing) override;
    bool forgetUndo(const TableRef& table) override;

  private:
    void reopen();
    // An Access file has no schemas: a table named with one does not exist here.
    const QString& tableName(const TableRef& table) const;

    std::shared_ptr<access::AccessDatabase> db_;
    QString path_;
    QString password_;
};

} // namespace tw::data

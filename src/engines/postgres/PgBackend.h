#pragma once

#include "engine/Backend.h"
#include "engine/OpenRequest.h"
#include "engine/RowsTable.h"
#include "engine/SplitUndo.h"
#include "engines/postgres/PgConnection.h"

#include <memory>

namespace tw::pg {

struct CountUnderLock;

// Tables of a PostgreSQL server. Tables are named as the catalogue lists them (schema.table
// outside the first schema of the user's search path, and every name keeps its schema from
// there on); the split runs on the server in one transaction, its fill one UPDATE.
class PgBackend final : public engine::Backend,
                        public engine::RowsTableCreation,
                        public engine::SplitUndoing {
  public:
    explicit PgBackend(const engine::OpenRequest& request);

    QString quoteIdentifier(const QString& name) const override;
    QString quoteTable(const engine::TableRef& table) const override;
    engine::TableRef tableNamed(const QString& listedName) const override;
    bool sameIdentifier(const QString& a, const QString& b) const override { return a == b; }
    int maxColumns() const override { return 1600; }

    std::vector<engine::TableEntry> tables() override;
    std::vector<engine::ColumnInfo> columns(const engine::TableRef& table) override;

    std::unique_ptr<engine::Cursor> readRows(const engine::ReadRequest& request) override;
    std::unique_ptr<engine::RowSource> rowWindows(const engine::ReadRequest& request) override;
    void scanText(const engine::TableRef& table, const QString& column,
                  const std::function<bool(std::string_view)>& visit) override;
    // Counts on the server with the fill's own cut; only the histogram travels.
    bool tallyPieces(const engine::TableRef& table, const QString& column,
                     const engine::PieceCutter& cut, const engine::CutRule& rule,
                     const engine::PieceCheck& check, engine::PieceTally& tally,
                     const std::function<bool()>& keepGoing) override;

    std::unique_ptr<engine::WriteSession> beginWrite(const engine::TableRef& table) override;
    std::optional<QString> splitObstacle(const engine::TableRef& table, const QStringList& drop,
                                         const QStringList& add) override;
    std::optional<QString> recordObstacle(const engine::TableRef& table,
                                          const engine::SplitWork& work) override;
    QStringList rowsTableColumns(const engine::TableRef& source, const QString& label) override;
    std::optional<QString> rowsTableObstacle(const engine::TableRef& source,
                                             const engine::RowsTableWork& work) override;

    // Undo keeps its data in the database's schema tarrowind_undo (see PgUndo.cpp).
    std::vector<engine::UndoEntry> undoEntries() override;
    std::optional<engine::UndoEntry> undoEntry(const engine::TableRef& table) override;
    std::optional<QString> undoObstacle(const engine::TableRef& table) override;
    bool undoSplit(const engine::TableRef& table, const std::function<bool()>& keepGoing) override;
    bool forgetUndo(const engine::TableRef& table) override;

  private:
    std::shared_ptr<pg::PgConnection> connection_;
    bool readOnly_ = false;
    // Shared with the open write session: what its counting pass saw, for its fill.
    std::shared_ptr<CountUnderLock> countUnderLock_;
};

} // namespace tw::pg

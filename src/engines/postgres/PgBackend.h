#pragma once

#include "engine/Backend.h"
#include "engine/OpenRequest.h"
#include "engines/postgres/PgConnection.h"

#include <memory>

namespace tw::data {

// Tables of a PostgreSQL server. Tables are named as the catalogue lists them (schema.table
// outside the first schema of the user's search path, and every name keeps its schema from
// there on); the split runs on the server in one transaction, its fill one UPDATE.
class PgBackend final : public Backend {
  public:
    explicit PgBackend(const OpenRequest& request);

    QString quoteIdentifier(const QString& name) const override;
    QString quoteTable(const TableRef& table) const override;
    TableRef tableNamed(const QString& listedName) const override;
    bool sameIdentifier(const QString& a, const QString& b) const override { return a == b; }
    int maxColumns() const override { return 1600; }

    std::vector<TableEntry> tables() override;
    std::vector<ColumnInfo> columns(const TableRef& table) override;

    std::unique_ptr<Cursor> readRows(const ReadRequest& request) override;
    std::unique_ptr<RowSource> rowWindows(const ReadRequest& request) override;
    void scanText(const TableRef& table, const QString& column,
                  const std::function<bool(std::string_view)>& visit) override;
    // Counts on the server with the fill's own cut; only the histogram travels.
    bool tallyPieces(const TableRef& table, const QString& column, const PieceCutter& cut,
                     const CutRule& rule, const PieceCheck& check, PieceTally& tally,
                     const std::function<bool()>& keepGoing) override;

    void execute(const QString& sql) override;
    std::unique_ptr<WriteSession> beginWrite(const TableRef& table) override;
    std::optional<QString> splitObstacle(const TableRef& table, const QStringList& drop,
                                         const QStringList& add) override;

  private:
    std::shared_ptr<pg::PgConnection> connection_;
    bool readOnly_ = false;
};

} // namespace tw::data

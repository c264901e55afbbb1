#pragma once

#include "PgConnection.h"
#include "PgNames.h"
#include "data/Backend.h"
#include "data/OpenRequest.h"

#include <memory>
#include <optional>

namespace tw::data {

// Tables of a PostgreSQL server. Tables are named as the catalogue lists them (schema.table
// outside the first schema of the search path); the split runs on the server in one
// transaction, by one rewrite of the table.
class PgBackend final : public Backend {
  public:
    explicit PgBackend(const OpenRequest& request);

    QString formatName() const override;
    bool isReadOnly() const override { return readOnly_; }
    QString quoteIdentifier(const QString& name) const override;
    bool sameIdentifier(const QString& a, const QString& b) const override { return a == b; }
    int maxColumns() const override { return 1600; }

    std::vector<TableEntry> tables() override;
    std::vector<ColumnInfo> columns(const QString& table) override;

    std::unique_ptr<Cursor> query(const QString& sql) override;
    void execute(const QString& sql) override;
    std::unique_ptr<RowSource> rowSource(const QString& sql) override;

    void beginWrite() override;
    void commit() override;
    void rollback() override;
    void addTextColumn(const QString& table, const QString& column) override;
    void dropColumn(const QString& table, const QString& column) override;
    std::unique_ptr<RowReader> readColumn(const QString& table, const QString& column) override;
    std::unique_ptr<RowWriter> prepareWriter(const QString& table,
                                             const QStringList& columns) override;
    void scanText(const QString& table, const QString& column,
                  const std::function<bool(std::string_view)>& visit) override;
    PieceWriteResult writePieces(const QString& table, const QString& field,
                                 const QStringList& columns, const PieceCutter& cut,
                                 PieceProgress& progress) override;

  private:
    pg::PgTableName tableOf(const QString& listed);
    // The write transaction takes its table's lock at the first use of the table.
    void lockIfWriting(const pg::PgTableName& table);

    std::shared_ptr<pg::PgConnection> connection_;
    QString version_;
    bool readOnly_ = false;
    bool writing_ = false;
    std::optional<QString> lockedTable_;
};

} // namespace tw::data

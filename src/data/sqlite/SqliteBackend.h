#pragma once

#include "../Backend.h"
#include "../OpenRequest.h"

#include <sqlite3.h>

namespace tw::data {

// The embedded default engine. Opens existing files only, never creates one, and never
// changes a file's own settings (journal mode and the like).
class SqliteBackend final : public Backend {
  public:
    explicit SqliteBackend(const OpenRequest& request);
    SqliteBackend(const SqliteBackend&) = delete;
    SqliteBackend& operator=(const SqliteBackend&) = delete;
    ~SqliteBackend() override;

    QString formatName() const override;
    bool isReadOnly() const override { return readOnly_; }
    QString quoteIdentifier(const QString& name) const override;
    bool sameIdentifier(const QString& a, const QString& b) const override;
    int maxColumns() const override;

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

    sqlite3* handle() const { return db_; }

    // How records of a table are found again: an alias of its rowid, or else its primary key.
    struct Identity {
        QString rowidAlias;     // empty when the table has no rowid
        QStringList keyColumns; // else the primary key, or else every column
    };
    Identity identityOf(const QString& table);

  private:
    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
};

} // namespace tw::data

#pragma once

#include "engines/sqlite/SqliteBackend.h"

namespace tw::data {

// A transaction taken with BEGIN IMMEDIATE: SQLite locks the whole file for writing, so the
// table needs no lock of its own, and dropping and adding columns roll back with the rest.
class SqliteWriteSession final : public WriteSession {
  public:
    SqliteWriteSession(SqliteBackend& backend, TableRef table);
    SqliteWriteSession(const SqliteWriteSession&) = delete;
    SqliteWriteSession& operator=(const SqliteWriteSession&) = delete;
    ~SqliteWriteSession() override;

    bool transactionalDdl() const override { return true; }
    QStringList identityNames() const override;
    bool identityIsPseudoColumn() const override {
        return !identity_.rowidAlias.isEmpty() && !identity_.rowidIsColumn;
    }

    void addTextColumn(const QString& column) override;
    void dropColumn(const QString& column) override;
    std::unique_ptr<RowReader> readColumn(const QString& column) override;
    std::unique_ptr<RowWriter> prepareWriter(const QStringList& columns) override;
    SplitApplied applySplit(const SplitWork& work, SplitProgress& progress) override;

    void commit() override;
    void rollback() override;

  private:
    SqliteBackend& backend_;
    TableRef table_;
    SqliteBackend::Identity identity_;
    bool open_ = false;
};

// The readers and writers of the session (SqliteRowAccess.cpp), and the writing of a whole
// table in chunks of rowids (SqlitePieceWriter.cpp).
std::unique_ptr<RowReader> makeSqliteRowReader(SqliteBackend& backend, const TableRef& table,
                                               const SqliteBackend::Identity& identity,
                                               const QString& column);
std::unique_ptr<RowWriter> makeSqliteRowWriter(SqliteBackend& backend, const TableRef& table,
                                               const SqliteBackend::Identity& identity,
                                               const QStringList& columns);
SplitApplied writePiecesByRowidChunks(SqliteBackend& backend, const TableRef& table,
                                      const SqliteBackend::Identity& identity,
                                      const SplitWork& work, SplitProgress& progress);
// Record by record, for tables found by their primary key: each key bound back exactly as read.
SplitApplied writePiecesByKey(SqliteBackend& backend, const TableRef& table,
                              const SqliteBackend::Identity& identity, const SplitWork& work,
                              SplitProgress& progress);

// The messages of a split that meets a value it cannot write, naming the record.
QString binaryValueMessage(const QString& field, const QString& record);
QString tooManyPiecesMessage(const QString& record);

} // namespace tw::data

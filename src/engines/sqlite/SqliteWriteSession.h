#pragma once

#include "engines/sqlite/SqliteBackend.h"

namespace tw::sqlite {

// A transaction taken with BEGIN IMMEDIATE: SQLite locks the whole file for writing, so the
// table needs no lock of its own, and dropping and adding columns roll back with the rest.
class SqliteWriteSession final : public engine::WriteSession,
                                 public engine::RowsTableWriting,
                                 public engine::SplitUndoKeeping {
  public:
    SqliteWriteSession(SqliteBackend& backend, engine::TableRef table);
    SqliteWriteSession(const SqliteWriteSession&) = delete;
    SqliteWriteSession& operator=(const SqliteWriteSession&) = delete;
    ~SqliteWriteSession() override;

    engine::RecordIdentity recordIdentity() const override;

    void addTextColumn(const QString& column) override;
    void dropColumn(const QString& column) override;
    engine::SplitApplied applySplit(const engine::SplitWork& work,
                                    engine::SplitProgress& progress) override;
    engine::RowsTableApplied writeRowsTable(const engine::RowsTableWork& work,
                                            engine::SplitProgress& progress) override;
    void keepForUndo(const engine::SplitWork& work, qint64 records) override;
    void undoCommitted() override;

    void commit() override;
    void rollback() override;

  private:
    SqliteBackend& backend_;
    engine::TableRef table_;
    SqliteBackend::Identity identity_;
    bool open_ = false;
};

// The writing of a whole table in chunks of rowids (SqlitePieceWriter.cpp), or record by record
// (SqliteRowAccess.cpp).
engine::SplitApplied writePiecesByRowidChunks(SqliteBackend& backend, const engine::TableRef& table,
                                              const SqliteBackend::Identity& identity,
                                              const engine::SplitWork& work,
                                              engine::SplitProgress& progress);
// Record by record, for tables found by their primary key: each key bound back exactly as read.
engine::SplitApplied writePiecesByKey(SqliteBackend& backend, const engine::TableRef& table,
                                      const SqliteBackend::Identity& identity,
                                      const engine::SplitWork& work,
                                      engine::SplitProgress& progress);

// The messages of a split that meets a value it cannot write, naming the record.
QString binaryValueMessage(const QString& field, const QString& record);
QString tooManyPiecesMessage(const QString& record);

} // namespace tw::sqlite

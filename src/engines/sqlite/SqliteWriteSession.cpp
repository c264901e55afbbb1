/*
 * Runs one table's write as a single transaction on the backend's connection, begun in the
 * constructor. Column changes, piece writing, rows-table writing and the undo keeping all use that
 * connection, so they commit together or roll back together. `open_` says whether this session
 * still owns the transaction; commit and rollback clear it, so the destructor's rollback after a
 * commit does nothing.
 */
#include "engines/sqlite/SqliteWriteSession.h"

#include "engines/sqlite/SqliteRowsTable.h"
#include "engines/sqlite/SqliteStatement.h"
#include "engines/sqlite/SqliteUndo.h"

namespace tw::sqlite {

namespace {

void run(sqlite3* db, const QString& sql) {
    SqliteStatement statement(db, sql);
    while (statement.step()) {
    }
}

} // namespace

SqliteWriteSession::SqliteWriteSession(SqliteBackend& backend, engine::TableRef table)
    : backend_(backend), table_(std::move(table)) {
    run(backend_.handle(), QStringLiteral("BEGIN IMMEDIATE"));
    // Set only once BEGIN has succeeded, so a failed BEGIN has nothing to roll back.
    open_ = true;
    try {
        // Read inside the transaction, so no other connection can write the table before the split
        // uses this identity.
        identity_ = backend_.identityOf(table_);
    } catch (...) {
        rollback(); // no destructor runs for a session that was never made
        throw;
    }
}

SqliteWriteSession::~SqliteWriteSession() {
    // A destructor must not throw, so errors of the rollback are swallowed.
    try {
        rollback();
    } catch (...) {
        // SQLite ends an unfinished transaction itself when the connection closes.
    }
}

engine::RecordIdentity SqliteWriteSession::recordIdentity() const {
    if (identity_.rowidAlias.isEmpty())
        return {identity_.keyColumns, false};
    // A table whose rowid is also a declared column names it as a column, quoted.
    return {{identity_.rowidAlias}, !identity_.rowidIsColumn};
}

void SqliteWriteSession::addTextColumn(const QString& column) {
    // The type the backend gives for text columns of this table follows the quoted name.
    const QString type = backend_.textColumnType(table_);
    run(backend_.handle(),
        QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
            .arg(backend_.quoteTable(table_), backend_.quoteIdentifier(column), type));
}

void SqliteWriteSession::dropColumn(const QString& column) {
    run(backend_.handle(), QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                               .arg(backend_.quoteTable(table_), backend_.quoteIdentifier(column)));
}

engine::SplitApplied SqliteWriteSession::applySplit(const engine::SplitWork& work,
                                                    engine::SplitProgress& progress) {
    // Columns are changed first so the pieces have somewhere to go; a table with a rowid alias is
    // written in rowid chunks, any other one record by record by key.
    changeColumns(work, progress);
    if (identity_.rowidAlias.isEmpty())
        return writePiecesByKey(backend_, table_, identity_, work, progress);
    return writePiecesByRowidChunks(backend_, table_, identity_, work, progress);
}

engine::RowsTableApplied SqliteWriteSession::writeRowsTable(const engine::RowsTableWork& work,
                                                            engine::SplitProgress& progress) {
    return sqlite::writeRowsTable(backend_, table_, work, progress);
}

void SqliteWriteSession::keepForUndo(const engine::SplitWork& work, qint64 records) {
    keepSplitForUndo(backend_, table_, identity_, work, records);
}

void SqliteWriteSession::undoCommitted() {
    markSplitCommitted(backend_, table_);
}

void SqliteWriteSession::commit() {
    run(backend_.handle(), QStringLiteral("COMMIT"));
    // Cleared only after COMMIT succeeds; if it throws, the destructor still rolls back.
    open_ = false;
}

void SqliteWriteSession::rollback() {
    if (!open_)
        return;
    // Cleared before ROLLBACK, so a failing ROLLBACK is not tried again by the destructor; the
    // autocommit check skips it when SQLite has already ended the transaction.
    open_ = false;
    if (!sqlite3_get_autocommit(backend_.handle()))
        run(backend_.handle(), QStringLiteral("ROLLBACK"));
}

} // namespace tw::sqlite

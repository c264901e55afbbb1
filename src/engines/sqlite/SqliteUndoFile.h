#pragma once

#include "engine/SplitUndo.h"
#include "engines/sqlite/SqliteBackend.h"

#include <memory>

namespace tw::sqlite {

// What the last split of one table kept, as the undo file holds it.
struct KeptSplit {
    engine::UndoEntry entry;
    QString field;
    QByteArray rule;      // cutRuleJson of the split's rule
    QString schemaBefore; // the table's CREATE statement before the split
    QString schemaAfter;  // and after it (set at the commit)
    QStringList keys;     // the identity's columns as the kept values name records
    QString keptTable;    // the table of the undo file that holds the dropped values
};

// The file beside a database that keeps its last split of each table: an SQLite file of its
// own, <database>.tarrowind-undo, so that what it keeps is written whole or not at all. It is
// never followed through a link, never made more readable than the database, and a file of
// that name that this program did not make is refused, never changed.
class SqliteUndoFile {
  public:
    static QString pathFor(const QString& databasePath);
    // nullopt when there is no undo file and `create` is false. Throws EngineError.
    static std::unique_ptr<SqliteUndoFile> open(const QString& databasePath, bool create);

    sqlite3* handle() const { return db_.get(); }
    const QString& path() const { return path_; }

    std::vector<KeptSplit> splits();
    // The kept split of `table`: the committed one, or the one of a run not yet committed.
    std::optional<KeptSplit> split(const QString& table, bool pending = false);
    // Keeps `split` as the run's own, not yet committed, in place of an earlier run's that
    // never committed; its values table the caller then fills. The committed split before it
    // stays until completePending.
    void keepPending(const KeptSplit& split);
    // The run committed: its split replaces the one before it.
    void completePending(const QString& table, const QString& schemaAfter);
    void markUndone(const QString& table);
    // Forgets everything kept for `table`; false when there was nothing.
    bool forget(const QString& table);

    void begin();
    void commit();
    void rollback();

  private:
    SqliteUndoFile(SqliteHandle db, QString path) : db_(std::move(db)), path_(std::move(path)) {}
    void prepareSchema();
    bool remove(const QString& table, bool pending);

    SqliteHandle db_;
    QString path_;
};

// The database file of a connection; empty for one in memory.
QString databasePathOf(sqlite3* db);

} // namespace tw::sqlite

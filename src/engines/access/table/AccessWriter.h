#pragma once

#include "engines/access/AccessDatabase.h"
#include "engines/access/file/FileReplacement.h"
#include "engines/access/schema/NewTable.h"
#include "engines/access/table/SplitPass.h"
#include "engines/access/table/TableWriter.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace tw::access {

// One change to one table of an Access file, all or nothing. The change is made on a copy of
// the file (see FileReplacement); commit() writes and flushes it and puts it in the file's
// place. Destroyed without commit(), it leaves the file exactly as it was.
class AccessWriter {
  public:
    // `table` empty: a writer that only creates tables (see createTable).
    AccessWriter(const QString& path, const QString& password, const QString& table);
    ~AccessWriter();

    TableWriter& table();
    AccessDatabase& database() { return *db_; }
    // The copy being changed, for readers that must see what this change has written so far.
    // A reader must be gone by the commit.
    std::shared_ptr<AccessDatabase> sharedDatabase() { return db_; }

    // Writes the pieces of each record's `field` into the columns `into` (piece k into column
    // k, the rest Null), rewriting each record once, and tells `progress` (when given) as it
    // goes (see SplitPass). `rule`, when given, says what `cut` does (see StoredCut).
    engine::SplitApplied splitInto(const QString& field, const QStringList& into,
                                   const engine::PieceCutter& cut, engine::SplitProgress* progress,
                                   StoredCut rule = {});

    // Creates an empty table in the same change (see TableCreation.h); the writer returned
    // adds its records and lives as long as this one. Refuses (EngineError) before any change
    // a name in use or one Access refuses; a failure after that leaves this change one that
    // cannot be committed.
    TableWriter& createTable(const NewTable& table);

    void commit();
    // The file as it was stays as `path` after the commit (see FileReplacement).
    void keepOriginalAs(const QString& path);
    // After commit: why that backup could not be made, if it could not.
    std::optional<QString> backupProblem() const { return backupProblem_; }
    const QString& target() const { return target_; }

    // What the writing of such a split would refuse of a record once it holds its pieces (one
    // that outgrows the largest row Access stores), found by the same pass over the records
    // without changing anything: a dry run asks it, so that it refuses what the run would.
    static std::optional<QString> recordObstacle(std::shared_ptr<AccessDatabase> db,
                                                 const QString& table, const QString& field,
                                                 const QStringList& drop, const QStringList& into,
                                                 const engine::PieceCutter& cut,
                                                 StoredCut rule = {});

    // Refuses, before any change, what this writer was not built and tested for, a system
    // table, and a file whose structures name pages it does not have.
    static void checkWritable(AccessDatabase& db, const QString& table);

  private:
    std::unique_ptr<FileReplacement> replacement_;
    std::shared_ptr<AccessDatabase> db_;
    std::unique_ptr<TableWriter> table_;
    std::unique_ptr<TableWriter> catalogue_; // once a table is created
    std::vector<std::unique_ptr<TableWriter>> created_;
    bool halfWritten_ = false; // a table creation failed after it had taken pages
    bool committed_ = false;
    QString target_;
    std::optional<QString> backupProblem_;
};

} // namespace tw::access

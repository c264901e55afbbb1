#pragma once

#include "engine/Backend.h"
#include "engine/RowsTable.h"
#include "engine/SplitUndo.h"
#include "engines/access/space/RowPosition.h"
#include "engines/access/table/AccessWriter.h"

#include <functional>
#include <memory>

namespace tw::access {

// A write session on one table of an Access file: the whole change is made on a copy and
// replaces the file at commit() (see AccessWriter), so the column changes roll back with the
// rest, and a session ended without commit() leaves the file as it was.
class AccessWriteSession final : public engine::WriteSession,
                                 public engine::SplitUndoKeeping,
                                 public engine::RowsTableWriting {
  public:
    // `committed` is told when the file has been replaced.
    AccessWriteSession(const QString& path, const QString& password, const QString& table,
                       std::function<void()> committed);

    engine::RecordIdentity recordIdentity() const override {
        return {{QStringLiteral("RowPosition")}, true};
    }

    void addTextColumn(const QString& column) override;
    void dropColumn(const QString& column) override;
    // Every record is rewritten once, with all its pieces.
    engine::SplitApplied applySplit(const engine::SplitWork& work,
                                    engine::SplitProgress& progress) override;

    // The new table is made in the same copy as any other change (see AccessRowsTable.h).
    engine::RowsTableApplied writeRowsTable(const engine::RowsTableWork& work,
                                            engine::SplitProgress& progress) override;

    void commit() override;
    void rollback() override;

    // The file as it was is kept as its backup at the commit (see AccessUndo.h).
    void keepForUndo(const engine::SplitWork& work, qint64 records) override;
    void undoCommitted() override;

  private:
    AccessWriter& writer();

    QString table_;
    std::function<void()> committed_;
    std::unique_ptr<AccessWriter> writer_;
    std::optional<engine::UndoEntry> undo_; // the split kept for undo, once asked for
    QString target_;                        // the file the commit replaced
    std::optional<QString> backupProblem_;
};

} // namespace tw::access

/*
 * Carries out the engine's write session for an Access table by handing each step to one
 * AccessWriter. The writer is dropped at commit or rollback, after which writer() refuses further
 * calls with NotOpen. keepForUndo records the split and, when a backup is possible, asks the
 * writer to keep the original file. After commit, undoCommitted writes the undo note or throws the
 * reason no backup was kept. The committed callback runs whenever the file was replaced, even when
 * commit throws NotDurable.
 */
#include "engines/access/table/AccessWriteSession.h"

#include "engines/access/table/AccessRowsTable.h"
#include "engines/access/undo/AccessUndo.h"

namespace tw::access {

AccessWriteSession::AccessWriteSession(const QString& path, const QString& password,
                                       const QString& table, std::function<void()> committed)
    : table_(table), committed_(std::move(committed)),
      writer_(std::make_unique<AccessWriter>(path, password, table)) {}

// writer_ is null once commit or rollback has run.
AccessWriter& AccessWriteSession::writer() {
    if (!writer_)
        throw engine::EngineError(
            engine::ErrorNumber::NotOpen,
            QStringLiteral("The changes to '%1' were already ended.").arg(table_));
    return *writer_;
}

void AccessWriteSession::addTextColumn(const QString& column) {
    writer().table().addTextColumn(column);
}

void AccessWriteSession::dropColumn(const QString& column) {
    writer().table().dropColumn(column);
}

engine::SplitApplied AccessWriteSession::applySplit(const engine::SplitWork& work,
                                                    engine::SplitProgress& progress) {
    // The columns are changed first because splitInto looks its target columns up as existing text
    // fields and refuses a missing one.
    changeColumns(work, progress);
    return writer().splitInto(work.field, work.add, work.cut, &progress, storedCutOf(work.rule));
}

engine::RowsTableApplied AccessWriteSession::writeRowsTable(const engine::RowsTableWork& work,
                                                            engine::SplitProgress& progress) {
    return tw::access::writeRowsTable(writer(), table_, work, progress);
}

void AccessWriteSession::keepForUndo(const engine::SplitWork& work, qint64 records) {
    // Records which columns the split added and dropped and how many records it covered.
    undo_ = engine::UndoEntry{table_,
                              engine::UndoEntry::State::Complete,
                              QDateTime::currentDateTimeUtc(),
                              work.add,
                              work.drop,
                              records};
    // The original is kept as a backup only when nothing stands in the way; otherwise the problem
    // waits for undoCommitted.
    backupProblem_ = backupObstacle(writer().target());
    if (!backupProblem_)
        writer().keepOriginalAs(backupPathFor(writer().target()));
}

void AccessWriteSession::undoCommitted() {
    // Does nothing when no undo was asked for or no commit set target_.
    if (!undo_ || target_.isEmpty())
        return;
    // The problem may come from keepForUndo or from the writer's own commit.
    if (backupProblem_) {
        forgetUndoAt(target_); // what an earlier split kept no longer goes with this file
        throw engine::EngineError(engine::ErrorNumber::NotSplittable,
                                  QStringLiteral("the file as it was could not be kept: ") +
                                      *backupProblem_);
    }
    writeUndoNote(target_, *undo_);
}

void AccessWriteSession::commit() {
    // target_ is set before committing, so undoCommitted still knows the file if the commit
    // throws.
    target_ = writer().target();
    try {
        writer().commit();
        // An earlier problem from keepForUndo is kept rather than overwritten.
        if (!backupProblem_)
            backupProblem_ = writer().backupProblem();
    } catch (const engine::EngineError& error) {
        // The file was replaced all the same: what is read from now on is the new one.
        if (error.number() == engine::ErrorNumber::NotDurable) {
            writer_.reset();
            if (committed_)
                committed_();
        }
        throw;
    }
    writer_.reset();
    if (committed_)
        committed_();
}

void AccessWriteSession::rollback() {
    // Dropping the writer without its commit drops the copy, so the file stays as it was.
    writer_.reset();
}

} // namespace tw::access

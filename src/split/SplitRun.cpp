#include "split/SplitRun.h"

#include "core/Steps.h"
#include "core/UserMessages.h"
#include "engine/EngineError.h"
#include "engine/EngineRegistry.h"
#include "engine/SplitUndo.h"
#include "split/Cutter.h"
#include "split/Pacer.h"
#include "split/RowsPlan.h"
#include "split/SplitPlan.h"
#include "split/StatementText.h"

#include <QCoreApplication>

namespace tw::split {

namespace {

// What the writing shows: the bar's value for every record (set when its whole per cent
// changes), and the window's turn about thirty times a second with the statement of the last
// record written. Also which numbered step is under way, for the report of a failure.
class RunProgress final : public engine::SplitProgress {
  public:
    RunProgress(SplitView& view, qint64 records, const Cutter& cutter, RecordStatement shape,
                SplitOutcome& outcome)
        : view_(view), total_(double(std::max<qint64>(records, 1))), cutter_(cutter),
          shape_(std::move(shape)), outcome_(outcome) {}

    int step = 186;

    void columnChanging(bool drop, const QString& column) override {
        step = drop ? 186 : 188;
        (drop ? outcome_.dropped : outcome_.added) << column;
    }

    void recordDone(qint64 records) override {
        if (records < nextChange_)
            return;
        step = 204;
        const int percent = percentOf(records);
        view_.setProgressValue(percent);
        nextChange_ = records + 1;
        while (percentOf(nextChange_) == percent) // a handful of steps at most
            nextChange_ = std::max(nextChange_ + 1, qint64(double(percent + 1) * total_ / 100.0));
        step = 228;
    }

    bool pause(const engine::WrittenRecord* last) override {
        step = 228;
        if (last) {
            lastKey_ = last->key;
            lastValue_.assign(last->value);
        }
        if (!pacer_.dueByClock())
            return true;
        step = 230;
        showLast();
        const bool goOn = view_.yield();
        step = 228;
        return goOn;
    }

    // The statement of the last record written, if any record was.
    void showLast() {
        if (!lastKey_)
            return;
        RecordStatement statement = shape_;
        statement.key = *lastKey_;
        std::vector<std::string_view> pieces;
        cutter_.cut(lastValue_, pieces);
        statement.pieces.assign(pieces.begin(), pieces.end());
        view_.setProgressText([statement = std::move(statement)] { return statement.text(); });
    }

  private:
    // The whole per cent of the records reached, as the bar shows it.
    int percentOf(qint64 records) const { return int(double(records) / total_ * 100.0); }

    SplitView& view_;
    double total_;
    const Cutter& cutter_;
    RecordStatement shape_;
    SplitOutcome& outcome_;
    qint64 nextChange_ = 0; // the first record count whose per cent is not yet shown
    Pacer pacer_;
    std::optional<engine::RowKey> lastKey_;
    std::string lastValue_;
};

// One run. The step numbers are the ones the error report shows after "at line ".
class SplitRun {
  public:
    SplitRun(const SplitRequest& request, SplitView& view, core::ErrorReporter& reporter,
             core::UserMessages& messages)
        : request_(request), field_(fieldNameFromList(request.fieldList)), cutter_(request.choices),
          view_(view), action_(request.procedurePath, reporter), messages_(messages) {}

    SplitOutcome run() {
        if (prepare() && writeAll())
            outcome_.finished = true;
        else
            endEarly();
        return outcome_;
    }

  private:
    // Opens the database, takes the write lock and counts the pieces.
    bool prepare() {
        if (!refusable(114, [&] { checkLabel(request_.choices.label); }))
            return false;
        if (!action_.step(
                116, [&] { database_ = engine::openDatabase(request_.location.forWriting()); }))
            return false;
        // A table whose records cannot be told apart is refused here, before any change.
        if (!refusable(118, [&] {
                outcome_.table = backend().tableNamed(request_.table);
                session_ = backend().beginWrite(outcome_.table);
            }))
            return false;
        if (!refusable(120, [&] { checkSplittable(backend(), outcome_.table, field_); }))
            return false;
        std::optional<PieceCounts> counts;
        // Binary values are found by this pass and refused before any change.
        if (!refusable(122, [&] {
                counts = countPieces(backend(), outcome_.table, field_, cutter_, 0,
                                     [&] { return view_.yield(); });
            }))
            return false;
        if (!counts) {
            outcome_.cancelled = true; // the program is closing; nothing has changed
            return false;
        }
        outcome_.records = counts->records;
        const auto empty = counts->recordsByPieces.find(0);
        withPieces_ =
            counts->records - (empty == counts->recordsByPieces.end() ? 0 : empty->second);
        if (intoRows())
            return refusable(184, [&] {
                rowsWork_ = rowsWorkOf(field_, request_.choices, cutter_);
                checkRowsBeforeChange(backend(), outcome_.table, rowsWork_, *counts);
                outcome_.rowsColumns = rowsColumnsOf(backend(), outcome_.table, rowsWork_.label);
            });
        return refusable(184, [&] {
            plan_ = planColumns(backend(), outcome_.table, field_, request_.choices,
                                counts->columnCount());
            checkBeforeChange(backend(), outcome_.table, plan_, *counts);
            outcome_.leftover = plan_.leftover;
        });
    }

    bool intoRows() const { return !request_.choices.intoRows.isEmpty(); }

    // Drops the columns of the new names that are there already, adds all of them and writes
    // the pieces, in one call of the engine (or makes the table of the pieces as rows); then
    // commits.
    bool writeAll() {
        RunProgress progress(view_, outcome_.records, cutter_, statementShape(), outcome_);
        engine::SplitApplied applied;
        try {
            applied = intoRows() ? writeRows(progress) : writeColumns(progress);
            checkAllReached(applied);
            progress.step = 230;
            progress.showLast();
        } catch (...) {
            // One report for the whole change; `step` says what was under way.
            const std::exception_ptr failure = std::current_exception();
            action_.step(progress.step, [&] { std::rethrow_exception(failure); });
            return false;
        }
        if (applied.stopped) {
            outcome_.cancelled = true; // closing the window cancels: nothing of it stays
            return false;
        }
        outcome_.recordsWritten = applied.recordsWritten;
        return commit();
    }

    engine::SplitApplied writeColumns(RunProgress& progress) {
        const engine::SplitWork work{
            field_,         plan_.existing,   plan_.names, cutter_.pieceCutter(),
            cutter_.rule(), outcome_.records, withPieces_};
        keepForUndo(work);
        return session_->applySplit(work, progress);
    }

    // What the split is about to destroy is kept first, so that it can be taken back; a split
    // whose undo cannot be kept (a folder that takes no new file) still runs, and says so.
    void keepForUndo(const engine::SplitWork& work) {
        keeping_ = dynamic_cast<engine::SplitUndoKeeping*>(session_.get());
        if (!keeping_) {
            outcome_.undoProblem = QCoreApplication::translate(
                "Tarrowind", "this database's engine keeps no undo yet.");
            return;
        }
        try {
            keeping_->keepForUndo(work, outcome_.records);
        } catch (const engine::EngineError& error) {
            keeping_ = nullptr;
            outcome_.undoProblem = error.description();
        }
    }

    void undoCommitted() {
        if (!keeping_)
            return;
        try {
            keeping_->undoCommitted();
        } catch (const engine::EngineError& error) {
            outcome_.undoProblem = error.description();
        }
    }

    engine::SplitApplied writeRows(RunProgress& progress) {
        progress.step = 188;
        const engine::RowsTableApplied rows =
            rowsWriting(*session_).writeRowsTable(rowsWork_, progress);
        outcome_.rowsTable = rowsWork_.table;
        outcome_.rowsWritten = rows.rows;
        return {rows.records, withPieces_, rows.stopped};
    }

    bool commit() {
        bool tookEffect = false;
        const bool done = action_.step(239, [&] {
            try {
                session_->commit();
            } catch (const engine::EngineError& error) {
                // Reported as the failure it is, but the split is in the database.
                tookEffect = error.number() == engine::ErrorNumber::NotDurable;
                throw;
            }
        });
        outcome_.committed = done || tookEffect; // from here on, no rollback takes it back
        if (done)
            undoCommitted();
        return done;
    }

    // The write lock keeps other programs out, but the file's own triggers may still add or
    // remove records; a writing pass that did not pass every counted record must not pass for
    // a split of the whole table.
    void checkAllReached(const engine::SplitApplied& applied) const {
        if (!applied.stopped && applied.records != outcome_.records)
            throw engine::EngineError(engine::ErrorNumber::NotSplittable,
                                      QCoreApplication::translate(
                                          "Tarrowind", "The split reached %1 of the %2 records it "
                                                       "counted. The split was undone; nothing was "
                                                       "changed.")
                                          .arg(applied.records)
                                          .arg(outcome_.records));
    }

    // How the bar names the statement of a record, as the engine quotes the names.
    RecordStatement statementShape() {
        RecordStatement shape;
        shape.quotedTable = backend().quoteTable(outcome_.table);
        for (const QString& column : plan_.names)
            shape.quotedColumns << backend().quoteIdentifier(column);
        const engine::RecordIdentity identity = session_->recordIdentity();
        for (const QString& name : identity.names)
            shape.identityNames << (identity.pseudoColumn ? name : backend().quoteIdentifier(name));
        return shape;
    }

    // A run that ended before its commit: nothing of it stays.
    void endEarly() {
        if (session_) {
            try {
                session_->rollback();
            } catch (...) {
                // The engine rolls back an unfinished change when the connection closes.
            }
        }
        session_.reset();
        if (outcome_.committed)
            return; // what was done is still told
        outcome_.dropped.clear();
        outcome_.added.clear();
        outcome_.leftover.clear();
        outcome_.recordsWritten = 0;
        outcome_.rowsTable.clear();
        outcome_.rowsWritten = 0;
    }

    engine::Backend& backend() { return *database_; }

    // A step whose refusal is the person's to mend: shown as a plain message, not a report.
    bool refusable(int number, const std::function<void()>& body) {
        std::optional<QString> refusal;
        const bool done = action_.step(number, [&] {
            try {
                asRefusal(body);
            } catch (const SplitRefused& refused) {
                refusal = refused.message();
            }
        });
        if (!refusal)
            return done;
        try {
            messages_.showMessage(*refusal);
        } catch (...) {
            // A message that cannot be shown must not take the run down with it.
        }
        return false;
    }

    const SplitRequest& request_;
    QString field_;
    Cutter cutter_;
    SplitView& view_;
    core::Action action_;
    core::UserMessages& messages_;
    std::shared_ptr<engine::Backend> database_; // outlives the session, which it serves
    std::unique_ptr<engine::WriteSession> session_;
    ColumnPlan plan_;
    engine::RowsTableWork rowsWork_;
    engine::SplitUndoKeeping* keeping_ = nullptr; // set once the undo of this split is kept
    qint64 withPieces_ = 0;                       // counted records that give at least one piece
    SplitOutcome outcome_;
};

} // namespace

SplitOutcome runSplit(const SplitRequest& request, SplitView& view, core::ErrorReporter& reporter,
                      core::UserMessages& messages) {
    return SplitRun(request, view, reporter, messages).run();
}

} // namespace tw::split

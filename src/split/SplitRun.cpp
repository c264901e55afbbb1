#include "SplitRun.h"

#include "Cutter.h"
#include "Pacer.h"
#include "SplitPlan.h"
#include "core/Steps.h"
#include "core/UserMessages.h"
#include "data/Connection.h"
#include "data/Recordset.h"

namespace tw::split {

namespace {

// The bar's value for every record (set when its whole per cent changes), and the window's
// turn about thirty times a second.
class PageProgress final : public data::PieceProgress {
  public:
    PageProgress(SplitPage& page, qint64 records)
        : page_(page), total_(double(std::max<qint64>(records, 1))) {}

    int step = 228; // the numbered step under way, for the report of a failure

    void recordDone(qint64 records) override {
        if (records < nextChange_)
            return;
        step = 204;
        const int percent = percentOf(records);
        page_.setProgressValue(percent);
        nextChange_ = records + 1;
        while (percentOf(nextChange_) == percent) // a handful of steps at most
            nextChange_ = std::max(nextChange_ + 1, qint64(double(percent + 1) * total_ / 100.0));
        step = 228;
    }

    bool pause(const std::function<std::function<QString()>()>& lastStatement) override {
        if (!pacer_.due())
            return true;
        step = 230;
        page_.setProgressText(lastStatement());
        const bool goOn = page_.yield();
        step = 228;
        return goOn;
    }

  private:
    // The whole per cent of the records reached, as the bar shows it.
    int percentOf(qint64 records) const { return int(double(records) / total_ * 100.0); }

    SplitPage& page_;
    double total_;
    qint64 nextChange_ = 0; // the first record count whose per cent is not yet shown
    Pacer pacer_;
};

// One run. The step numbers are the ones the error report shows after "at line ".
class SplitRun {
  public:
    SplitRun(SplitPage& page, const QString& table, const QString& fieldList,
             const data::DatabaseLocation& location, core::ErrorReporter& reporter,
             core::UserMessages& messages)
        : page_(page), table_(table), field_(fieldNameFromList(fieldList)), location_(location),
          action_(QLatin1String(finishProcedurePath), reporter), messages_(messages) {}

    SplitOutcome run() {
        if (action_.test(108, [&] { return page_.finishCaption() == QLatin1String("Exit"); })) {
            action_.step(110, [&] { page_.endProgram(); });
            return outcome_;
        }
        if (!refusable(112, [&] { start(); })) {
            endEarly();
            return outcome_;
        }
        if (prepare() && changeColumns() && writeAll())
            finish();
        else
            endEarly();
        return outcome_;
    }

  private:
    void start() {
        choices_ = page_.choices();
        page_.setRunning(true);
        page_.unbindGrid(); // nothing of ours may read the table while it changes
        checkLabel(choices_.label);
    }

    // Opens the database, takes the write lock and counts the pieces.
    bool prepare() {
        connection_.Mode = data::Connection::adModeReadWrite;
        if (!action_.step(116, [&] { connection_.Open(data::ConnectionString(location_)); }))
            return false;
        if (!action_.step(118, [&] { backend().beginWrite(); }))
            return false;
        if (!refusable(120, [&] { checkSplittable(backend(), table_, field_); }))
            return false;
        const Cutter cutter(choices_.separator, choices_.otherText);
        std::optional<PieceCounts> counts;
        if (!action_.step(122, [&] {
                counts = countPieces(backend(), table_, field_, cutter, 0,
                                     [&] { return page_.yield(); });
            }))
            return false;
        if (!counts)
            return false; // the program is closing; nothing has changed
        outcome_.records = counts->records;
        return refusable(184, [&] {
            plan_ = planColumns(backend(), table_, field_, choices_.label, counts->columnCount());
        });
    }

    // Drops the columns of the new names that are there already, and adds all of them.
    bool changeColumns() {
        for (const QString& name : plan_.names) {
            const bool exists = plan_.existing.contains(name);
            if (exists && !action_.step(186, [&] { backend().dropColumn(table_, name); }))
                return false;
            if (exists)
                outcome_.dropped << name;
            if (!action_.step(188, [&] { backend().addTextColumn(table_, name); }))
                return false;
            outcome_.added << name;
        }
        return true;
    }

    bool writeAll() {
        PageProgress progress(page_, outcome_.records);
        const data::PieceCutter cut = Cutter(choices_.separator, choices_.otherText).pieceCutter();
        data::PieceWriteResult written;
        try {
            written = backend().writePieces(table_, field_, plan_.names, cut, progress);
            progress.step = 230;
            if (written.lastStatement)
                page_.setProgressText(written.lastStatement);
        } catch (...) {
            // One report for the whole writing; `step` says whether the page or the engine
            // failed.
            const std::exception_ptr failure = std::current_exception();
            action_.step(progress.step, [&] { std::rethrow_exception(failure); });
            return false;
        }
        outcome_.recordsWritten = written.recordsWritten;
        outcome_.stopped = written.stopped;
        return action_.step(239, [&] { backend().commit(); });
    }

    void finish() {
        outcome_.finished = !outcome_.stopped;
        if (outcome_.stopped)
            return; // the program is closing: what was written is kept, nothing else shown
        action_.step(240, [&] { connection_.CursorLocation = data::Connection::adUseClient; });
        data::Recordset table;
        action_.step(242, [&] {
            table.Open(QStringLiteral("SELECT * FROM ") + backend().quoteIdentifier(table_),
                       connection_, data::Recordset::adOpenKeyset, data::Recordset::adLockReadOnly);
        });
        action_.step(244, [&] {
            page_.bindGrid(table.DataSource());
            table.Close(); // the grid reads in windows of its own; no read stays open
        });
        action_.step(246, [&] { page_.setFinishCaption(QStringLiteral("Exit")); });
        action_.step(248, [&] { page_.restoreIfMinimised(); });
        settle();
    }

    // A run that ended before its end: nothing of it stays, and Finish can be pressed again.
    void endEarly() {
        if (connection_.isOpen()) {
            try {
                backend().rollback();
            } catch (...) {
                // The engine rolls back an unfinished transaction when the connection closes.
            }
        }
        outcome_.dropped.clear();
        outcome_.added.clear();
        outcome_.recordsWritten = 0;
        settle();
    }

    void settle() {
        action_.step(250, [&] { page_.setRunning(false); });
        action_.step(251, [&] { page_.setProgressValue(0); });
    }

    data::Backend& backend() { return connection_.backend(); }

    // A step whose refusal is the person's to mend: shown as a plain message, not a report.
    bool refusable(int number, const std::function<void()>& body) {
        std::optional<QString> refusal;
        const bool done = action_.step(number, [&] {
            try {
                body();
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

    SplitPage& page_;
    QString table_;
    QString field_;
    data::DatabaseLocation location_;
    core::Action action_;
    core::UserMessages& messages_;
    SplitChoices choices_;
    data::Connection connection_;
    ColumnPlan plan_;
    SplitOutcome outcome_;
};

} // namespace

SplitOutcome runSplit(SplitPage& page, const QString& selectedTable, const QString& fieldList,
                      const data::DatabaseLocation& location, core::ErrorReporter& reporter,
                      core::UserMessages& messages) {
    return SplitRun(page, selectedTable, fieldList, location, reporter, messages).run();
}

} // namespace tw::split

#include "SplitRun.h"

#include "Cutter.h"
#include "Pacer.h"
#include "SplitPlan.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "shell/Steps.h"
#include "shell/UserMessages.h"

namespace tw::split {

namespace {

// One run. The step numbers are the ones the error report shows after "at line ".
class SplitRun {
  public:
    SplitRun(SplitPage& page, const QString& table, const QString& fieldList,
             const data::DatabaseLocation& location, shell::ErrorReporter& reporter,
             shell::UserMessages& messages)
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
                const auto reader = backend().readColumn(table_, field_);
                counts = countPieces(*reader, cutter, 0, [&] { return page_.yield(); });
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
        std::unique_ptr<data::RowReader> reader;
        std::unique_ptr<data::RowWriter> writer;
        if (!action_.step(198, [&] {
                writer = backend().prepareWriter(table_, plan_.names);
                reader = backend().readColumn(table_, field_);
            }))
            return false;
        int step = 200;
        try {
            outcome_.stopped = !writeRecords(*reader, *writer, step);
        } catch (...) {
            // The hot loop is guarded as a whole; `step` says which of its steps failed.
            const std::exception_ptr failure = std::current_exception();
            action_.step(step, [&] { std::rethrow_exception(failure); });
            return false;
        }
        return action_.step(239, [&] { backend().commit(); });
    }

    // Writes every record that has pieces; false when the program is closing.
    bool writeRecords(data::RowReader& reader, data::RowWriter& writer, int& step) {
        const Cutter cutter(choices_.separator, choices_.otherText);
        std::vector<std::string_view> pieces;
        const double total = double(std::max<qint64>(outcome_.records, 1));
        qint64 done = 0;
        int shown = -1;
        Pacer pacer;
        for (;;) {
            step = 200;
            if (!reader.next())
                break;
            step = 204;
            const int percent = int(double(++done) / total * 100.0);
            if (percent != shown)
                page_.setProgressValue(shown = percent);
            step = 228;
            cutter.cut(reader.textUtf8(), pieces);
            if (!pieces.empty()) {
                writer.writeUtf8(reader.key(), pieces);
                ++outcome_.recordsWritten;
            }
            step = 230;
            if (pacer.due()) {
                page_.setProgressText(writer.lastStatementLater());
                if (!page_.yield())
                    return false;
            }
        }
        step = 230;
        if (outcome_.recordsWritten > 0)
            page_.setProgressText(writer.lastStatementLater());
        return true;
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
    shell::Action action_;
    shell::UserMessages& messages_;
    SplitChoices choices_;
    data::Connection connection_;
    ColumnPlan plan_;
    SplitOutcome outcome_;
};

} // namespace

SplitOutcome runSplit(SplitPage& page, const QString& selectedTable, const QString& fieldList,
                      const data::DatabaseLocation& location, shell::ErrorReporter& reporter,
                      shell::UserMessages& messages) {
    return SplitRun(page, selectedTable, fieldList, location, reporter, messages).run();
}

} // namespace tw::split

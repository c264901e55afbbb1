/*
 * Runs the split verb on the command line and turns its outcome into text and an exit code.
 * splitOnTerminal builds a split::SplitRequest from the tool's request and hands it to
 * split::runSplit. TerminalView stands in for the page, and TerminalReports stands in for both the
 * error reporter and the message box. The outcome then decides one of three endings: rolled back
 * by a caught signal, not committed, or committed. Only a committed split prints its summary to
 * the output stream. A committed run still exits 1 when its report could not be written or a later
 * step failed.
 */
#include "cli/ToolSplit.h"

#include "cli/LeftoverColumns.h"
#include "cli/TerminalView.h"
#include "core/ErrorReport.h"
#include "core/UserMessages.h"
#include "split/Interruption.h"
#include "split/SplitRun.h"

#include <QCoreApplication>
#include <optional>

namespace tw::cli {

namespace {

// Reports and messages as lines on standard error; either one marks the run as failed.
class TerminalReports final : public core::ErrorReporter, public core::UserMessages {
  public:
    // Keeps a reference to the stream, so the stream must outlive this object.
    explicit TerminalReports(QTextStream& err) : err_(err) {}

    // The procedure path is not printed; only the description and the step number reach the
    // terminal.
    void ErrorReport(const QString&, int step, const QString& description) override {
        err_ << QCoreApplication::translate("Tarrowind", "tarrowind-split: ") << description
             << QCoreApplication::translate("Tarrowind", " (step ") << step << ")\n";
        // Any reported step failure makes the whole run exit 1 later, even after a commit.
        failed_ = true;
    }
    void showMessage(const QString& text) override {
        err_ << QCoreApplication::translate("Tarrowind", "tarrowind-split: ") << text << '\n';
        // A plain message counts as a failure too, because in this tool messages only come from
        // problems.
        failed_ = true;
    }
    bool failed() const { return failed_; }

  private:
    QTextStream& err_;
    bool failed_ = false;
};

// Names the common stop signals for the rollback message; any other number is printed as "signal
// N".
QString signalName(int number) {
    switch (number) {
    case SIGINT:
        return QStringLiteral("Ctrl-C (SIGINT)");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(number);
    }
}

// A run that created a rows table prints that table, its columns and the row counts, then returns
// early. Otherwise it prints the dropped, added and leftover columns and the record counts. The
// "Dropped columns" line appears only when something was dropped.
void printOutcome(const split::SplitOutcome& outcome, QTextStream& out) {
    if (!outcome.rowsTable.isEmpty()) {
        out << QCoreApplication::translate("Tarrowind", "Created table: ") << outcome.rowsTable
            << " (" << outcome.rowsColumns.join(QLatin1String(", ")) << ")\n";
        out << QCoreApplication::translate("Tarrowind", "Rows written: ") << outcome.rowsWritten
            << QCoreApplication::translate("Tarrowind", " from ") << outcome.recordsWritten
            << QCoreApplication::translate("Tarrowind", " of ") << outcome.records
            << QCoreApplication::translate("Tarrowind", " records\n");
        return;
    }
    if (!outcome.dropped.isEmpty())
        out << QCoreApplication::translate("Tarrowind", "Dropped columns: ")
            << outcome.dropped.join(QLatin1String(", ")) << '\n';
    out << QCoreApplication::translate("Tarrowind", "Added columns: ")
        << outcome.added.join(QLatin1String(", ")) << '\n';
    printLeftover(outcome.leftover, out);
    out << QCoreApplication::translate("Tarrowind", "Records written: ") << outcome.recordsWritten
        << QCoreApplication::translate("Tarrowind", " of ") << outcome.records << '\n';
}

} // namespace

int splitOnTerminal(const ToolSplitRequest& request, QTextStream& out, QTextStream& err) {
    // The interruption handler exists only when catching was asked for; the view and the signal
    // check below both treat its absence as "no signal".
    std::optional<split::Interruption> interruption;
    if (request.catchInterrupts)
        interruption.emplace();
    TerminalView view(request.terminal, err, interruption ? &*interruption : nullptr);
    TerminalReports reports(err);
    split::SplitRequest run;
    run.location = request.location;
    run.table = request.table;
    // The field is wrapped in backticks before it reaches the run, so the run receives a quoted
    // field list and not a bare name.
    run.fieldList = QLatin1Char('`') + request.field + QLatin1Char('`');
    run.choices = request.choices;
    // The same object is passed as both the error reporter and the message sink, so failures from
    // either path set one flag.
    const split::SplitOutcome outcome = split::runSplit(run, view, reports, reports);
    view.setProgressValue(0); // the run's end empties the bar
    err.flush();
    // Zero means no handler was installed or no signal was caught.
    const int signal = interruption ? interruption->caught() : 0;
    if (!outcome.committed && signal != 0) {
        err << QCoreApplication::translate("Tarrowind",
                                           "tarrowind-split: stopped by %1; the split was undone "
                                           "and the table is unchanged.\n")
                   .arg(signalName(signal));
        // For example, SIGINT (2) gives exit code 130.
        return 128 + signal; // as a shell reports a process that a signal ended
    }
    if (!outcome.committed) {
        err << QCoreApplication::translate(
            "Tarrowind", "tarrowind-split: the split was not done; the table is unchanged.\n");
        return 1;
    }
    printOutcome(outcome, out);
    out.flush();
    // The undo warning is printed only for column splits; a split that created a rows table does
    // not print it here.
    if (!outcome.undoProblem.isEmpty() && outcome.rowsTable.isEmpty())
        err << QCoreApplication::translate("Tarrowind", "tarrowind-split: this split cannot be "
                                                        "undone: ")
            << outcome.undoProblem << '\n';
    // From the commit on, a failure must not be told as "unchanged": the split is in the table.
    const bool reportLost = out.status() != QTextStream::Ok;
    if (reportLost)
        err << QCoreApplication::translate(
            "Tarrowind",
            "tarrowind-split: the split was done and committed, but this report of it could "
            "not be written whole.\n");
    if (!outcome.finished || reports.failed())
        err << QCoreApplication::translate(
            "Tarrowind", "tarrowind-split: the split was done and committed, but a step after it "
                         "failed.\n");
    // Exits 1 if the report was cut short, the run did not finish, or any step or message failed.
    return reportLost || !outcome.finished || reports.failed() ? 1 : 0;
}

} // namespace tw::cli

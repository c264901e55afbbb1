/*
 * Runs a split or its preview for the command line and turns the result into text and an exit
 * code. splitOnTerminal passes runSplit a TerminalView, which shows progress on standard error and
 * answers whether to go on. It also passes a TerminalReports, which prints every error or message
 * and remembers that one came. After the run, splitOnTerminal reports what changed and picks the
 * code from the commit, any caught signal and those reports. previewOnTerminal prints
 * previewSplit's findings as text or JSON and maps a refusal or engine error to exit code 1.
 */
#include "ToolSplit.h"

#include "Interruption.h"
#include "PreviewJson.h"
#include "SplitPreview.h"
#include "SplitRun.h"
#include "core/ErrorReport.h"
#include "core/UserMessages.h"
#include "data/EngineError.h"

#include <QCoreApplication>
#include <optional>

namespace tw::split {

namespace {

constexpr int barWidth = 40;
// The number of sample records a preview asks previewSplit for.
constexpr std::size_t sampleCount = 5;

// The terminal as the split's view: the bar is drawn on standard error, or plain lines where
// standard error is not a terminal.
class TerminalView final : public SplitView {
  public:
    TerminalView(bool terminal, QTextStream& err, const Interruption* interruption)
        : terminal_(terminal), err_(err), interruption_(interruption) {}

    void setProgressValue(double percent) override {
        const int value = int(percent);
        // The percent is truncated first, so 57.9 counts as 57. On a terminal every call redraws
        // the bar; elsewhere a line is printed only when the value reaches the next multiple of
        // ten.
        if (terminal_)
            drawBar(value);
        else if (value >= nextLine_)
            printLine(value);
    }
    void setProgressText(std::function<QString()>) override {}
    // Answers false once the Interruption has caught a signal; without an Interruption it always
    // answers true.
    bool yield() override { return !interruption_ || interruption_->caught() == 0; }

  private:
    void drawBar(int value) {
        if (value == 0 && drawn_) { // the run's end empties the bar
            err_ << '\n';
            err_.flush();
            drawn_ = false;
            return;
        }
        // The filled width is value*40/100 in integers; for example 57% gives 22 '#' and 18
        // spaces.
        const int filled = value * barWidth / 100;
        // The leading carriage return puts each bar over the previous one on the same line. The
        // percent is padded to three characters and the width is reset at once, so later text on
        // err is not padded.
        err_ << "\r[" << QString(filled, QLatin1Char('#'))
             << QString(barWidth - filled, QLatin1Char(' ')) << "] " << qSetFieldWidth(3) << value
             << qSetFieldWidth(0) << '%';
        err_.flush();
        drawn_ = true;
    }

    void printLine(int value) {
        err_ << QCoreApplication::translate("Tarrowind", "Progress: ") << value << "%\n";
        err_.flush();
        // The next line is due at the tens above this value; for example 37 sets 40, so 38 and 39
        // print nothing. Values under 10 never print, and neither does the final 0.
        nextLine_ = (value / 10 + 1) * 10;
    }

    bool terminal_;
    QTextStream& err_;
    const Interruption* interruption_;
    bool drawn_ = false;
    int nextLine_ = 10;
};

// Reports and messages as lines on standard error; either one marks the run as failed.
class TerminalReports final : public core::ErrorReporter, public core::UserMessages {
  public:
    explicit TerminalReports(QTextStream& err) : err_(err) {}

    // The first argument is ignored; only the step and the description are printed.
    void ErrorReport(const QString&, int step, const QString& description) override {
        err_ << QCoreApplication::translate("Tarrowind", "tarrowind-split: ") << description
             << QCoreApplication::translate("Tarrowind", " (step ") << step << ")\n";
        // Any report, whatever its text, makes splitOnTerminal return 1, even after a commit.
        failed_ = true;
    }
    void showMessage(const QString& text) override {
        err_ << QCoreApplication::translate("Tarrowind", "tarrowind-split: ") << text << '\n';
        failed_ = true;
    }
    bool failed() const { return failed_; }

  private:
    QTextStream& err_;
    bool failed_ = false;
};

QString quoted(const QString& text) {
    QString shown = text;
    // Backslashes are escaped first; if that came later, it would double the backslashes just
    // added for quotes and line breaks. For example, the text a"b is shown as "a\"b".
    shown.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// Label columns of higher numbers keep an earlier run's values next to this run's.
void printLeftover(const QStringList& leftover, QTextStream& out) {
    if (!leftover.isEmpty())
        out << QCoreApplication::translate(
                   "Tarrowind", "Columns left from an earlier run, kept with their values: ")
            << leftover.join(QLatin1String(", ")) << '\n';
}

void printPreview(const SplitPreview& preview, QTextStream& out) {
    out << QCoreApplication::translate("Tarrowind", "Dry run: nothing was changed.\n");
    out << QCoreApplication::translate("Tarrowind", "Columns to drop: ")
        << (preview.columns.existing.isEmpty() ? QStringLiteral("(none)")
                                               : preview.columns.existing.join(QLatin1String(", ")))
        << '\n';
    out << QCoreApplication::translate("Tarrowind", "Columns to add: ")
        << preview.columns.names.join(QLatin1String(", ")) << '\n';
    printLeftover(preview.columns.leftover, out);
    out << QCoreApplication::translate("Tarrowind", "Records: ") << preview.counts.records << '\n';
    // Prints one line for each piece count with its number of records, for example "2 pieces: 40",
    // and uses the singular word for 1.
    for (const auto& [pieces, records] : preview.counts.recordsByPieces)
        out << "  " << pieces
            << (pieces == 1 ? QCoreApplication::translate("Tarrowind", " piece: ")
                            : QCoreApplication::translate("Tarrowind", " pieces: "))
            << records << '\n';
    if (preview.counts.uncutRecords > 0) {
        // uncut may hold only the first few of uncutRecords; when it holds fewer, ", ..." follows.
        // For example, 12 uncut records with 5 listed print the five numbers and then ", ...".
        QStringList first;
        for (const qint64 record : preview.counts.uncut)
            first << QString::number(record);
        out << QCoreApplication::translate(
                   "Tarrowind", "Records whose quotes cannot be read: %1 (records %2%3)\n")
                   .arg(preview.counts.uncutRecords)
                   .arg(first.join(QLatin1String(", ")),
                        qint64(first.size()) < preview.counts.uncutRecords ? QStringLiteral(", ...")
                                                                           : QString());
    }
    if (!preview.counts.samples.empty())
        out << QCoreApplication::translate("Tarrowind", "First records:\n");
    for (const SampleRecord& sample : preview.counts.samples) {
        QStringList pieces;
        for (const QString& piece : sample.pieces)
            pieces << quoted(piece);
        // Each sample shows its whole value and then its pieces, all quoted, so that spaces, empty
        // pieces and line breaks stay visible.
        out << "  " << quoted(sample.value) << " -> "
            << (pieces.isEmpty() ? QCoreApplication::translate("Tarrowind", "(no pieces)")
                                 : pieces.join(QLatin1String(" | ")))
            << '\n';
    }
}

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

} // namespace

int splitOnTerminal(const ToolSplitRequest& request, QTextStream& out, QTextStream& err) {
    // The Interruption exists only when asked for. It lives until the function returns, which
    // covers the whole run and the check of caught() after it.
    std::optional<Interruption> interruption;
    if (request.catchInterrupts)
        interruption.emplace();
    TerminalView view(request.terminal, err, interruption ? &*interruption : nullptr);
    TerminalReports reports(err);
    SplitRequest run;
    run.location = request.location;
    run.table = request.table;
    // The field is handed to runSplit as a field list, with the name in backticks.
    run.fieldList = QLatin1Char('`') + request.field + QLatin1Char('`');
    run.choices = request.choices;
    // The same TerminalReports serves as both the error reporter and the message sink.
    const SplitOutcome outcome = runSplit(run, view, reports, reports);
    // On a terminal this ends the bar's line, so the messages below start on a line of their own;
    // off a terminal the call prints nothing.
    view.setProgressValue(0); // the run's end empties the bar
    err.flush();
    const int signal = interruption ? interruption->caught() : 0;
    // A signal counts only when nothing was committed; a signal caught after the commit goes on to
    // the usual report.
    if (!outcome.committed && signal != 0) {
        err << QCoreApplication::translate("Tarrowind",
                                           "tarrowind-split: stopped by %1; the split was undone "
                                           "and the table is unchanged.\n")
                   .arg(signalName(signal));
        // For example, SIGINT gives 130 and SIGTERM gives 143 where those signals are 2 and 15.
        return 128 + signal; // as a shell reports a process that a signal ended
    }
    if (!outcome.committed) {
        err << QCoreApplication::translate(
            "Tarrowind", "tarrowind-split: the split was not done; the table is unchanged.\n");
        return 1;
    }
    if (!outcome.dropped.isEmpty())
        out << QCoreApplication::translate("Tarrowind", "Dropped columns: ")
            << outcome.dropped.join(QLatin1String(", ")) << '\n';
    out << QCoreApplication::translate("Tarrowind", "Added columns: ")
        << outcome.added.join(QLatin1String(", ")) << '\n';
    printLeftover(outcome.leftover, out);
    out << QCoreApplication::translate("Tarrowind", "Records written: ") << outcome.recordsWritten
        << QCoreApplication::translate("Tarrowind", " of ") << outcome.records << '\n';
    out.flush();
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
    // Once the split is committed, the code is 0 only when the report was written whole, the steps
    // after the commit finished and no report or message came.
    return reportLost || !outcome.finished || reports.failed() ? 1 : 0;
}

int previewOnTerminal(const ToolSplitRequest& request, QTextStream& out, QTextStream& err) {
    try {
        const SplitPreview preview = previewSplit(request.location, request.table, request.field,
                                                  request.choices, sampleCount);
        // With JSON the whole preview goes to out, refusal included, and nothing goes to err.
        if (request.json) {
            out << QString::fromUtf8(previewJson(preview));
            return preview.refusal ? 1 : 0;
        }
        printPreview(preview, out);
        if (!preview.refusal)
            return 0;
        // out is flushed so that the preview comes before the refusal line on err.
        out.flush();
        err << QCoreApplication::translate("Tarrowind",
                                           "tarrowind-split: the split would be refused: ")
            << *preview.refusal << '\n';
    } catch (const SplitRefused& refused) {
        // A refusal thrown before any preview exists still gives JSON on out, as well as the line
        // on err.
        if (request.json)
            out << QString::fromUtf8(refusalJson(refused.message()));
        err << QCoreApplication::translate("Tarrowind", "tarrowind-split: ") << refused.message()
            << '\n';
    } catch (const data::EngineError& error) {
        err << QCoreApplication::translate("Tarrowind", "tarrowind-split: ") << error.description();
        if (error.number() != data::ErrorNumber::NotSplittable) // a refusal is a plain message
            err << QCoreApplication::translate("Tarrowind", " (Error Number = ") << error.number()
                << ")";
        err << '\n';
    }
    // Every path that reaches this line, whether a refusal or an error, ends in 1.
    return 1;
}

} // namespace tw::split

/*
 * Runs the split's preview and reports it either as JSON for scripts or as readable text, then
 * turns the outcome into an exit code. previewOnTerminal asks previewSplit for the plan with a
 * fixed number of sample records. It then hands the plan to previewJson, or to printPreview, which
 * prints in order the change, the records by piece count, the records with unreadable quotes and
 * the samples. A refusal in the plan, a SplitRefused thrown before any plan exists, and an
 * EngineError all end in exit code 1; only a plan without a refusal returns 0.
 */
#include "cli/DryRun.h"

#include "cli/LeftoverColumns.h"
#include "cli/PreviewJson.h"
#include "engine/EngineError.h"
#include "split/SplitPreview.h"
#include "split/SplitRun.h"

#include <QCoreApplication>

namespace tw::cli {

namespace {

// How many first records previewSplit is asked to keep as samples; the text and the JSON both show
// whatever it returns.
constexpr std::size_t sampleCount = 5;

// Backslashes are escaped first, so the backslashes added for quotes, carriage returns and line
// feeds are not doubled again; the text a"b followed by a line break shows as "a\"b\n" and keeps
// each sample on one output line.
QString quoted(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// The records whose quotes the cut cannot read, which a run refuses.
void printUncut(const split::PieceCounts& counts, QTextStream& out) {
    // Nothing is printed when every record could be cut.
    if (counts.uncutRecords == 0)
        return;
    QStringList first;
    for (const qint64 record : counts.uncut)
        first << QString::number(record);
    // counts.uncut holds only the first record numbers, so when it is shorter than uncutRecords
    // the list ends with ", ..."; for example 7 unreadable records with five numbers listed print
    // those five and then ", ...".
    out << QCoreApplication::translate("Tarrowind",
                                       "Records whose quotes cannot be read: %1 (records %2%3)\n")
               .arg(counts.uncutRecords)
               .arg(first.join(QLatin1String(", ")), qint64(first.size()) < counts.uncutRecords
                                                         ? QStringLiteral(", ...")
                                                         : QString());
}

// What a run would change: the columns, or the new table of the pieces as rows.
void printChange(const split::SplitPreview& preview, QTextStream& out) {
    // A non-empty rowsTable means the pieces become rows of a new table, so the column changes
    // below are not printed for that case.
    if (!preview.rowsTable.isEmpty()) {
        out << QCoreApplication::translate("Tarrowind", "Table to create: ") << preview.rowsTable;
        if (!preview.rowsColumns.isEmpty())
            out << " (" << preview.rowsColumns.join(QLatin1String(", ")) << ')';
        out << '\n'
            << QCoreApplication::translate("Tarrowind", "Rows to write: ") << preview.rows << '\n';
        return;
    }
    // existing holds the columns the run would drop, and "(none)" stands in the line when there
    // are none.
    out << QCoreApplication::translate("Tarrowind", "Columns to drop: ")
        << (preview.columns.existing.isEmpty() ? QStringLiteral("(none)")
                                               : preview.columns.existing.join(QLatin1String(", ")))
        << '\n';
    out << QCoreApplication::translate("Tarrowind", "Columns to add: ")
        << preview.columns.names.join(QLatin1String(", ")) << '\n';
    printLeftover(preview.columns.leftover, out);
}

void printPreview(const split::SplitPreview& preview, QTextStream& out) {
    out << QCoreApplication::translate("Tarrowind", "Dry run: nothing was changed.\n");
    printChange(preview, out);
    out << QCoreApplication::translate("Tarrowind", "Records: ") << preview.counts.records << '\n';
    // One line for each piece count, with the singular wording for one piece.
    for (const auto& [pieces, records] : preview.counts.recordsByPieces)
        out << "  " << pieces
            << (pieces == 1 ? QCoreApplication::translate("Tarrowind", " piece: ")
                            : QCoreApplication::translate("Tarrowind", " pieces: "))
            << records << '\n';
    printUncut(preview.counts, out);
    if (!preview.counts.samples.empty())
        out << QCoreApplication::translate("Tarrowind", "First records:\n");
    // Each sample shows its value and then its quoted pieces joined by " | ", or "(no pieces)"
    // when the cut gave none.
    for (const split::SampleRecord& sample : preview.counts.samples) {
        QStringList pieces;
        for (const QString& piece : sample.pieces)
            pieces << quoted(piece);
        out << "  " << quoted(sample.value) << " -> "
            << (pieces.isEmpty() ? QCoreApplication::translate("Tarrowind", "(no pieces)")
                                 : pieces.join(QLatin1String(" | ")))
            << '\n';
    }
}

} // namespace

int previewOnTerminal(const ToolSplitRequest& request, QTextStream& out, QTextStream& err) {
    try {
        const split::SplitPreview preview = split::previewSplit(
            request.location, request.table, request.field, request.choices, sampleCount);
        // With --json the plan is the only thing written to out; a refusal shows only in its
        // refusal field and in the exit code, and nothing goes to err.
        if (request.json) {
            out << QString::fromUtf8(previewJson(preview));
            return preview.refusal ? 1 : 0;
        }
        printPreview(preview, out);
        if (!preview.refusal)
            return 0;
        // Flushes the printed plan before the refusal goes to err, so that on a shared terminal
        // the reason appears after the plan.
        out.flush();
        err << QCoreApplication::translate("Tarrowind",
                                           "tarrowind-split: the split would be refused: ")
            << *preview.refusal << '\n';
    } catch (const split::SplitRefused& refused) {
        if (request.json)
            out << QString::fromUtf8(refusalJson(refused.message()));
        err << QCoreApplication::translate("Tarrowind", "tarrowind-split: ") << refused.message()
            << '\n';
    } catch (const engine::EngineError& error) {
        err << QCoreApplication::translate("Tarrowind", "tarrowind-split: ") << error.description();
        if (error.number() != engine::ErrorNumber::NotSplittable) // a refusal is a plain message
            err << QCoreApplication::translate("Tarrowind", " (Error Number = ") << error.number()
                << ")";
        err << '\n';
    }
    // Reached by every refusal and every error path above.
    return 1;
}

} // namespace tw::cli

/*
 * Runs the undo verbs on the command line: undo or a dry run of it, a listing of the splits kept
 * for undo, and forgetting one of them. Each verb runs inside guarded, which turns an engine error
 * into a message on the error stream and exit code 1. Results go to the output stream. An exit
 * code of 0 needs the output stream to be intact after its flush, except in the forget verb, which
 * returns 0 without checking.
 */
#include "cli/ToolUndo.h"

#include "engine/EngineError.h"
#include "split/SplitUndoRun.h"

#include <QCoreApplication>

namespace tw::cli {

namespace {

// Local shorthand for translation in the "Tarrowind" context.
QString tr(const char* text) {
    return QCoreApplication::translate("Tarrowind", text);
}

// An empty list prints as "(none)" so that a field of the output line is never blank.
QString names(const QStringList& list) {
    return list.isEmpty() ? tr("(none)") : list.join(QLatin1String(", "));
}

// Runs one verb; a failure of the database or its engine is a message and exit code 1.
int guarded(QTextStream& err, const std::function<int()>& verb) {
    // Only engine::EngineError is caught; any other exception leaves the verb unhandled.
    try {
        return verb();
    } catch (const engine::EngineError& error) {
        err << tr("tarrowind-split: ") << error.description();
        // A NotSplittable error is shown without its number; every other engine error gets the
        // number appended.
        if (error.number() != engine::ErrorNumber::NotSplittable)
            err << tr(" (Error Number = ") << error.number() << ')';
        err << '\n';
        return 1;
    }
}

} // namespace

int undoOnTerminal(const engine::DatabaseAddress& location, const QString& table, bool dryRun,
                   QTextStream& out, QTextStream& err) {
    return guarded(err, [&] {
        // The confirmation callback always says yes, because the terminal does not ask before
        // undoing.
        const split::UndoOutcome outcome =
            split::undoLastSplit(location, table, dryRun, [] { return true; });
        // A refusal is printed as the reason and changes nothing.
        if (outcome.refusal) {
            err << tr("tarrowind-split: ") << *outcome.refusal << '\n';
            return 1;
        }
        const engine::UndoEntry& entry = outcome.entry;
        // Undo removes the columns the split added and restores the ones it dropped. The dry run
        // words the same lists as "would".
        if (dryRun)
            out << tr("Dry run: nothing was changed.\nUndo would remove columns: ")
                << names(entry.added) << tr("\nUndo would restore columns: ")
                << names(entry.dropped) << '\n';
        else
            out << tr("Undone: the split of ") << entry.when.toString(Qt::ISODate)
                << tr("\nRemoved columns: ") << names(entry.added) << tr("\nRestored columns: ")
                << names(entry.dropped) << '\n';
        out.flush();
        // A stream failure after the flush means the report was not written whole, so the exit is
        // 1 even though the undo itself happened.
        return out.status() == QTextStream::Ok ? 0 : 1;
    });
}

int listUndoOnTerminal(const engine::DatabaseAddress& location, QTextStream& out,
                       QTextStream& err) {
    return guarded(err, [&] {
        // One tab-separated line per kept split; an empty list prints nothing and exits 0.
        for (const engine::UndoEntry& entry : split::keptSplits(location))
            out << entry.table << '\t' << entry.when.toString(Qt::ISODate) << '\t'
                << engine::undoStateText(entry.state) << '\t' << tr("added: ") << names(entry.added)
                << '\t' << tr("dropped: ") << names(entry.dropped) << '\n';
        out.flush();
        return out.status() == QTextStream::Ok ? 0 : 1;
    });
}

int forgetUndoOnTerminal(const engine::DatabaseAddress& location, const QString& table,
                         QTextStream& out, QTextStream& err) {
    return guarded(err, [&] {
        // False means no split is kept for this table; this is a user-facing refusal, not an
        // engine error.
        if (!split::forgetKeptSplit(location, table)) {
            err << tr("tarrowind-split: no split of the table \"") << table
                << tr("\" is kept for undo.\n");
            return 1;
        }
        out << tr("Forgotten: the kept split of \"") << table << "\".\n";
        return 0;
    });
}

} // namespace tw::cli

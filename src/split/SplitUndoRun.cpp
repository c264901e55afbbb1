#include "split/SplitUndoRun.h"

#include "classic/Connection.h"
#include "engine/EngineError.h"

#include <QCoreApplication>

namespace tw::split {

namespace {

engine::SplitUndoing& undoing(classic::Connection& connection) {
    auto* undo = dynamic_cast<engine::SplitUndoing*>(&connection.backend());
    if (!undo)
        throw engine::EngineError(
            engine::ErrorNumber::NotSupported,
            QCoreApplication::translate("Tarrowind",
                                        "This database's engine keeps no undo of its splits yet."));
    return *undo;
}

void open(classic::Connection& connection, const classic::DatabaseLocation& location,
          bool forWriting) {
    if (forWriting)
        connection.Mode = classic::Connection::adModeReadWrite;
    connection.Open(classic::ConnectionString(location));
}

} // namespace

UndoOutcome undoLastSplit(const classic::DatabaseLocation& location, const QString& table,
                          bool dryRun, const std::function<bool()>& keepGoing) {
    classic::Connection connection;
    open(connection, location, !dryRun);
    engine::SplitUndoing& undo = undoing(connection);
    const engine::TableRef ref = connection.backend().tableNamed(table);
    UndoOutcome outcome;
    if (const std::optional<engine::UndoEntry> entry = undo.undoEntry(ref))
        outcome.entry = *entry;
    outcome.refusal = undo.undoObstacle(ref);
    if (dryRun || outcome.refusal)
        return outcome;
    try {
        outcome.done = undo.undoSplit(ref, keepGoing);
        outcome.stopped = !outcome.done;
    } catch (const engine::EngineError& error) {
        if (error.number() != engine::ErrorNumber::NotSplittable)
            throw;
        outcome.refusal = error.description();
    }
    return outcome;
}

std::vector<engine::UndoEntry> keptSplits(const classic::DatabaseLocation& location) {
    classic::Connection connection;
    open(connection, location, false);
    return undoing(connection).undoEntries();
}

bool forgetKeptSplit(const classic::DatabaseLocation& location, const QString& table) {
    classic::Connection connection;
    open(connection, location, false);
    engine::SplitUndoing& undo = undoing(connection);
    return undo.forgetUndo(connection.backend().tableNamed(table));
}

} // namespace tw::split

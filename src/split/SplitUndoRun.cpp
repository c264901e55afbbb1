/*
 * Takes back the last kept split of a table, or with a dry run only reports whether it could, and
 * also lists or forgets kept splits. Every entry point opens the database and then needs its
 * backend to offer SplitUndoing, else it throws NotSupported. undoIn holds the shared order:
 * resolve the table once the database is open, read the kept entry, ask for an obstacle, and only
 * then undo.
 */
#include "split/SplitUndoRun.h"

#include "engine/EngineError.h"
#include "engine/EngineRegistry.h"

#include <QCoreApplication>

namespace tw::split {

namespace {

// Casts the backend to its undo interface; a backend without one throws instead of giving null.
engine::SplitUndoing& undoing(engine::Backend& database) {
    auto* undo = dynamic_cast<engine::SplitUndoing*>(&database);
    if (!undo)
        throw engine::EngineError(
            engine::ErrorNumber::NotSupported,
            QCoreApplication::translate("Tarrowind",
                                        "This database's engine keeps no undo of its splits yet."));
    return *undo;
}

// The table is resolved in the database it is undone in, once it is open.
using TableIn = std::function<engine::TableRef(const engine::Backend&)>;

UndoOutcome undoIn(const engine::DatabaseAddress& location, const TableIn& tableIn, bool dryRun,
                   const std::function<bool()>& keepGoing) {
    // Only the undo itself changes the database; its dry run must work on a read-only file.
    const std::shared_ptr<engine::Backend> database =
        engine::openDatabase(dryRun ? location.forReading() : location.forWriting());
    engine::SplitUndoing& undo = undoing(*database);
    const engine::TableRef ref = tableIn(*database);
    UndoOutcome outcome;
    // With no kept entry, the outcome's entry keeps its default value.
    if (const std::optional<engine::UndoEntry> entry = undo.undoEntry(ref))
        outcome.entry = *entry;
    outcome.refusal = undo.undoObstacle(ref);
    // A dry run, or an obstacle already known, returns before any change, with the refusal
    // reported rather than thrown.
    if (dryRun || outcome.refusal)
        return outcome;
    try {
        outcome.done = undo.undoSplit(ref, keepGoing);
        // undoSplit giving false means keepGoing stopped it, so stopped is exactly the opposite of
        // done.
        outcome.stopped = !outcome.done;
    } catch (const engine::EngineError& error) {
        // Only NotSplittable becomes a refusal the person can mend; any other engine error
        // propagates to the caller.
        if (error.number() != engine::ErrorNumber::NotSplittable)
            throw;
        outcome.refusal = error.description();
    }
    return outcome;
}

} // namespace

UndoOutcome undoLastSplit(const engine::DatabaseAddress& location, const engine::TableRef& table,
                          bool dryRun, const std::function<bool()>& keepGoing) {
    // The given TableRef is used as it is, not looked up again in the opened database.
    return undoIn(
        location, [&](const engine::Backend&) { return table; }, dryRun, keepGoing);
}

UndoOutcome undoLastSplit(const engine::DatabaseAddress& location, const QString& listedTable,
                          bool dryRun, const std::function<bool()>& keepGoing) {
    // The listed name is resolved by the database just opened.
    return undoIn(
        location, [&](const engine::Backend& database) { return database.tableNamed(listedTable); },
        dryRun, keepGoing);
}

std::vector<engine::UndoEntry> keptSplits(const engine::DatabaseAddress& location) {
    const std::shared_ptr<engine::Backend> database = engine::openDatabase(location.forReading());
    return undoing(*database).undoEntries();
}

bool forgetKeptSplit(const engine::DatabaseAddress& location, const QString& listedTable) {
    const std::shared_ptr<engine::Backend> database = engine::openDatabase(location.forReading());
    return undoing(*database).forgetUndo(database->tableNamed(listedTable));
}

} // namespace tw::split

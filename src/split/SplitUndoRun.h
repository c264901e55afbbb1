#pragma once

#include "engine/OpenRequest.h"
#include "engine/SplitUndo.h"
#include "engine/TableCatalogue.h"

#include <functional>
#include <optional>

namespace tw::split {

// What taking back the last split of a table did, or would do.
struct UndoOutcome {
    engine::UndoEntry entry;        // the split taken back
    std::optional<QString> refusal; // why it was not (or would not be) taken back
    bool done = false;
    bool stopped = false; // keepGoing said false: nothing was changed
};

// Takes back the last split of `table`, in one transaction, or with `dryRun` only says whether
// it would. Throws EngineError when the database cannot be opened or its engine keeps no undo.
UndoOutcome undoLastSplit(const engine::DatabaseAddress& location, const engine::TableRef& table,
                          bool dryRun, const std::function<bool()>& keepGoing);
// The same for a table as the tables schema lists it (or as someone typed it).
UndoOutcome undoLastSplit(const engine::DatabaseAddress& location, const QString& listedTable,
                          bool dryRun, const std::function<bool()>& keepGoing);

// The splits the database keeps for undo.
std::vector<engine::UndoEntry> keptSplits(const engine::DatabaseAddress& location);

// Forgets the kept split of `listedTable`; false when none was kept.
bool forgetKeptSplit(const engine::DatabaseAddress& location, const QString& listedTable);

} // namespace tw::split

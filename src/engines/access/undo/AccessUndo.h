#pragma once

#include "engine/SplitUndo.h"

#include <QString>
#include <optional>
#include <vector>

namespace tw::access {

// Undo of a split of an Access file. The writer makes its change on a complete copy that is
// renamed over the file; the file as it was is kept, at no cost, by giving it a second name
// just before that rename: the backup, "name.before-split.mdb" (or .accdb) beside it, which
// any Access reader opens. A note beside the database ("name.mdb.tarrowind-undo") says which
// split that was and the SHA-256 of the file the split wrote. Undo renames the backup over
// the file, in one step, and only while the file is still, to the byte, what the split wrote.
// One backup per file: the next split replaces it.
QString backupPathFor(const QString& target);
QString undoNotePathFor(const QString& target);

// Why the file as it is cannot become the backup: a file of the backup's name is there that no
// note of ours claims (the person's own file, never replaced). nullopt when it can.
std::optional<QString> backupObstacle(const QString& target);

// After the commit: writes the note of the split of `table` that `target` now holds.
void writeUndoNote(const QString& target, const engine::UndoEntry& entry);

std::vector<engine::UndoEntry> undoEntriesAt(const QString& target);
std::optional<QString> undoObstacleAt(const QString& target, const QString& table);
// Throws EngineError (NotSplittable for a refusal).
void undoSplitAt(const QString& target, const QString& table);
bool forgetUndoAt(const QString& target);

} // namespace tw::access

#pragma once

#include "engine/OpenRequest.h"

#include <QTextStream>

namespace tw::cli {

// The undo verbs: --undo (with --dry-run, what undo would do), --list-undo and --forget-undo.
// Each returns the exit code.
int undoOnTerminal(const engine::DatabaseAddress& location, const QString& table, bool dryRun,
                   QTextStream& out, QTextStream& err);
int listUndoOnTerminal(const engine::DatabaseAddress& location, QTextStream& out, QTextStream& err);
int forgetUndoOnTerminal(const engine::DatabaseAddress& location, const QString& table,
                         QTextStream& out, QTextStream& err);

} // namespace tw::cli

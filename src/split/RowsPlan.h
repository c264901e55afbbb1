#pragma once

#include "engine/RowsTable.h"
#include "split/SplitPlan.h"

namespace tw::split {

// The pieces of `field` as rows of the new table `choices.intoRows`, cut as the split into
// columns cuts them.
engine::RowsTableWork rowsWorkOf(const QString& field, const SplitChoices& choices,
                                 const Cutter& cutter);

// Throws SplitRefused when the engine cannot create tables or refuses this one, when a value's
// quotes cannot be read, or when the engine could not store a piece. The run and the dry run
// both ask this, before anything changes.
void checkRowsBeforeChange(engine::Backend& backend, const engine::TableRef& table,
                           const engine::RowsTableWork& work, const PieceCounts& counts);

// The new table's columns in order.
QStringList rowsColumnsOf(engine::Backend& backend, const engine::TableRef& table,
                          const QString& label);

// How many rows the counted pieces make.
qint64 rowsOf(const PieceCounts& counts);

// The engine's writing of the rows; throws SplitRefused for an engine that has none.
engine::RowsTableWriting& rowsWriting(engine::WriteSession& session);

} // namespace tw::split

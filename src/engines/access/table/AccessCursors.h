#pragma once

#include "engine/RowReading.h"

#include <memory>

namespace tw::access {

class AccessDatabase;

std::unique_ptr<engine::Cursor> makeCursor(std::shared_ptr<AccessDatabase> db,
                                           const engine::ReadRequest& request);
std::unique_ptr<engine::RowSource> makeRowSource(std::shared_ptr<AccessDatabase> db,
                                                 const engine::ReadRequest& request);
// Record identities are row positions, page << 8 | row, of the row indexes point at.
std::unique_ptr<engine::RowReader> makeRowReader(std::shared_ptr<AccessDatabase> db,
                                                 const QString& table, const QString& column);

} // namespace tw::access

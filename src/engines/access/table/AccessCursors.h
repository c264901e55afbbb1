#pragma once

#include "engine/Backend.h"

#include <memory>

namespace tw::data::access {

class AccessDatabase;

std::unique_ptr<Cursor> makeCursor(std::shared_ptr<AccessDatabase> db, const ReadRequest& request);
std::unique_ptr<RowSource> makeRowSource(std::shared_ptr<AccessDatabase> db,
                                         const ReadRequest& request);
// Record identities are row positions, page << 8 | row, of the row indexes point at.
std::unique_ptr<RowReader> makeRowReader(std::shared_ptr<AccessDatabase> db, const QString& table,
                                         const QString& column);

} // namespace tw::data::access

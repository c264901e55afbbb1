#pragma once

#include "classic/SelectText.h"
#include "engine/Backend.h"

namespace fixture {

// Rows of one of the classic reading statements, as Recordset::Open reads them.
inline std::unique_ptr<tw::engine::Cursor> readSql(tw::engine::Backend& backend,
                                                   const QString& sql) {
    return backend.readRows(tw::classic::parseSelectText(sql));
}

} // namespace fixture

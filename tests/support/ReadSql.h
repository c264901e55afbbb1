#pragma once

#include "classic/SelectText.h"
#include "engine/Backend.h"

namespace fixture {

// Rows of one of the classic reading statements, as Recordset::Open reads them.
inline std::unique_ptr<tw::data::Cursor> readSql(tw::data::Backend& backend, const QString& sql) {
    return backend.readRows(tw::data::parseSelectText(sql));
}

} // namespace fixture

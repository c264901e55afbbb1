#pragma once

#include "data/Backend.h"
#include "data/SelectText.h"

namespace fixture {

// Rows of one of the classic reading statements, as Recordset::Open reads them.
inline std::unique_ptr<tw::data::Cursor> readSql(tw::data::Backend& backend, const QString& sql) {
    return backend.readRows(tw::data::parseSelectText(sql));
}

} // namespace fixture

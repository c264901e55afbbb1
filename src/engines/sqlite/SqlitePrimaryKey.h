#pragma once

#include <QString>
#include <sqlite3.h>
#include <vector>

namespace tw::sqlite {

struct KeyColumn {
    QString name;
    QString type; // as declared, which may be any text
    bool notNull = false;
};

// The primary key of the main schema's `table` as declared, in key order; empty for none.
std::vector<KeyColumn> declaredPrimaryKey(sqlite3* db, const QString& table);

} // namespace tw::sqlite

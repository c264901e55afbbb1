#include "engines/sqlite/SqlitePrimaryKey.h"

#include "engines/sqlite/SqliteStatement.h"

namespace tw::sqlite {

std::vector<KeyColumn> declaredPrimaryKey(sqlite3* db, const QString& table) {
    // table_xinfo, not table_info: a generated column may be part of the key.
    SqliteStatement pk(db,
                       QStringLiteral("SELECT name, type, \"notnull\" FROM "
                                      "pragma_table_xinfo(?1, 'main') WHERE pk > 0 ORDER BY pk"));
    pk.bindText(1, table);
    std::vector<KeyColumn> key;
    while (pk.step())
        key.push_back({pk.text(0), pk.text(1), pk.int64(2) != 0});
    return key;
}

} // namespace tw::sqlite

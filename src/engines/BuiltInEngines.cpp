#include "engines/BuiltInEngines.h"

#include "engines/access/AccessEngine.h"
#include "engines/postgres/PgEngine.h"
#include "engines/sqlite/SqliteEngine.h"

namespace tw::engines {

void registerBuiltInEngines() {
    static bool registered = false; // a second call must not list the engines twice
    if (registered)
        return;
    registered = true;
    engine::registerEngine(sqlite::sqliteEngine());
    engine::registerEngine(access::accessEngine());
    engine::registerEngine(pg::postgresEngine());
}

} // namespace tw::engines

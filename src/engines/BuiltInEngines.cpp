#include "engines/BuiltInEngines.h"

#include "data/access/AccessEngine.h"
#include "engines/postgres/PgEngine.h"
#include "engines/sqlite/SqliteEngine.h"

namespace tw::engines {

void registerBuiltInEngines() {
    static bool registered = false; // a second call must not list the engines twice
    if (registered)
        return;
    registered = true;
    data::registerEngine(data::sqliteEngine());
    data::registerEngine(data::accessEngine());
    data::registerEngine(data::postgresEngine());
}

} // namespace tw::engines

// Linked as object code into each executable that wants every engine, so that the engines are
// registered before main runs without anyone having to remember a call.
#include "data/postgres/PgEngine.h"
#include "data/sqlite/SqliteEngine.h"
#include "engines/access/AccessEngine.h"

namespace {

const bool registered = [] {
    tw::data::registerEngine(tw::data::sqliteEngine());
    tw::data::registerEngine(tw::data::accessEngine());
    tw::data::registerEngine(tw::data::postgresEngine());
    return true;
}();

} // namespace

#pragma once

#include "engine/EngineRegistry.h"

namespace tw::data {

// SQLite files, the embedded default engine.
Engine sqliteEngine();

} // namespace tw::data

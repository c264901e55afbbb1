#pragma once

#include "engine/EngineRegistry.h"

namespace tw::sqlite {

// SQLite files, the embedded default engine.
engine::Engine sqliteEngine();

} // namespace tw::sqlite

#pragma once

#include "engine/EngineRegistry.h"

namespace tw::pg {

// PostgreSQL servers, for addresses "postgresql://..." and "postgres://...".
engine::Engine postgresEngine();

} // namespace tw::pg

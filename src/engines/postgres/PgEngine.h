#pragma once

#include "engine/EngineRegistry.h"

namespace tw::data {

// PostgreSQL servers, for addresses "postgresql://..." and "postgres://...".
Engine postgresEngine();

} // namespace tw::data

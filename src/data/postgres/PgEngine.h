#pragma once

#include "data/EngineRegistry.h"

namespace tw::data {

// PostgreSQL servers, for addresses "postgresql://..." and "postgres://...".
Engine postgresEngine();

} // namespace tw::data

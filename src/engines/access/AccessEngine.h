#pragma once

#include "engine/EngineRegistry.h"

namespace tw::access {

inline constexpr auto accessEngineName = "Access";

// Jet 3, Jet 4 and ACE files, read by our own code.
engine::Engine accessEngine();

} // namespace tw::access

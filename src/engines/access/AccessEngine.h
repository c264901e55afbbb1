#pragma once

#include "engine/EngineRegistry.h"

namespace tw::data {

inline constexpr auto accessEngineName = "Access";

// Jet 3, Jet 4 and ACE files, read by our own code.
Engine accessEngine();

} // namespace tw::data

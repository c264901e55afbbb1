#pragma once

// The seam's namespace. The Access engine still lives in tw::data::access and names the seam's
// types without a qualifier; until its folder and namespace are renamed, tw::data sees them.
namespace tw::engine {}

namespace tw::data {
using namespace tw::engine;
} // namespace tw::data

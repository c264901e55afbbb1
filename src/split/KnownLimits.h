#pragma once

#include "data/ConnectionString.h"

#include <optional>

namespace tw::split {

// Limits of this version that are known, not faults: a run that would meet one is refused
// with a plain message before it starts, and a dry run says so. Each goes when its work lands.
//
// Access files are read but not yet written: the message for one, nullopt for other files.
std::optional<QString> knownLimitOf(const data::DatabaseLocation& location);

} // namespace tw::split

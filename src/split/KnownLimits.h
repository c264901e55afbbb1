#pragma once

#include "data/ConnectionString.h"

#include <optional>

namespace tw::split {

// Limits of this version that are known, not faults: the options page and the run refuse a
// split that would meet one with a plain message before anything runs, and a dry run says so.
// Each goes when its work lands.
//
// None is known at present: nullopt for every file.
std::optional<QString> knownLimitOf(const data::DatabaseLocation& location);

// The same as a refusal: throws SplitRefused with the message.
void refuseKnownLimit(const data::DatabaseLocation& location);

} // namespace tw::split

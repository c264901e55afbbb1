#include "KnownLimits.h"

#include "SplitPlan.h"

#include "data/EngineRegistry.h"

#include <QFileInfo>

namespace tw::split {

// Access files are written now: no known limit is left. The function stays as the one place
// where a limit of a later version would be said.
std::optional<QString> knownLimitOf(const data::DatabaseLocation&) {
    return std::nullopt;
}

void refuseKnownLimit(const data::DatabaseLocation& location) {
    if (const std::optional<QString> limit = knownLimitOf(location))
        throw SplitRefused(*limit);
}

} // namespace tw::split

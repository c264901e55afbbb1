#include "KnownLimits.h"

#include "SplitPlan.h"

#include "data/EngineRegistry.h"

#include <QFileInfo>

namespace tw::split {

namespace {

// The name under which the Access engine registers itself.
constexpr auto accessEngine = "Access";

} // namespace

std::optional<QString> knownLimitOf(const data::DatabaseLocation& location) {
    if (data::fileEngineName(location.path) != QLatin1String(accessEngine))
        return std::nullopt;
    return QStringLiteral("\"%1\" is a Microsoft Access file. This version reads Access files "
                          "but cannot change them yet, so it cannot split their fields. "
                          "Nothing was changed.")
        .arg(QFileInfo(location.path).fileName());
}

void refuseKnownLimit(const data::DatabaseLocation& location) {
    if (const std::optional<QString> limit = knownLimitOf(location))
        throw SplitRefused(*limit);
}

} // namespace tw::split

#pragma once

#include "engine/CutRule.h"

#include <QByteArray>
#include <optional>

namespace tw::engine {

// A cut rule as a JSON document, for a record kept on disk: undo cuts the values again with
// the rule of the split it takes back, to see that the new columns still hold what it wrote.
QByteArray cutRuleJson(const CutRule& rule);

// nullopt for a document this program did not write.
std::optional<CutRule> cutRuleFromJson(const QByteArray& json);

} // namespace tw::engine

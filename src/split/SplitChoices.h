#pragma once

#include <QString>

namespace tw::split {

enum class Separator { Space, Comma, CommaSpace, LineBreak, Other };

// The person's choices on the split options page, read once when a run starts.
struct SplitChoices {
    Separator separator = Separator::Space;
    QString otherText; // the separator text for "Other:"
    QString label = QStringLiteral("SPLITCOLUMN");
};

} // namespace tw::split

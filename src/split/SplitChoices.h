#pragma once

#include "engine/CutRule.h"

#include <QString>
#include <QStringList>

namespace tw::split {

enum class Separator { Space, Comma, CommaSpace, LineBreak, Other };

// The person's choices on the split options page, read once when a run starts.
struct SplitChoices {
    Separator separator = Separator::Space;
    QString otherText; // the separator text for "Other:"
    QString label = QStringLiteral("SPLITCOLUMN");
    // What the command-line tool may add to the cut: more separators (any of them cuts), a
    // pattern instead, limits, trimming, quotes. The wizard leaves it empty: its cut is the
    // designed one.
    engine::CutRule options;
    // The new columns' names instead of the label's numbered ones (the command-line tool).
    QStringList names;
    // The command-line tool's new table for the pieces as rows; empty for new columns.
    QString intoRows;
};

} // namespace tw::split

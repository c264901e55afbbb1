#pragma once

#include "split/SplitChoices.h"

#include <QCommandLineParser>
#include <QString>
#include <optional>

namespace tw::cli {

// The command-line tool's options that refine the cut (--max-pieces, --from-right, --trim,
// --drop-empty, --quote, --unbalanced, --pattern) and name the new columns (--names).
void addCutOptions(QCommandLineParser& parser);

// Reads those options, and every --separator and --other given, into `choices`. The words of
// a usage error, or nullopt.
std::optional<QString> readCutOptions(const QCommandLineParser& parser,
                                      split::SplitChoices& choices);

} // namespace tw::cli

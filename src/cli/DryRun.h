#pragma once

#include "cli/ToolSplit.h"

#include <QTextStream>

namespace tw::cli {

// --dry-run: prints what the split would do and changes nothing.
int previewOnTerminal(const ToolSplitRequest& request, QTextStream& out, QTextStream& err);

} // namespace tw::cli

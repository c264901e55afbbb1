#pragma once

#include "engine/OpenRequest.h"
#include "split/SplitChoices.h"

#include <QTextStream>

namespace tw::cli {

struct ToolSplitRequest {
    engine::DatabaseAddress location;
    QString table;
    QString field;
    split::SplitChoices choices;
    bool terminal = false;        // draw the progress as a bar rather than plain lines
    bool catchInterrupts = false; // Ctrl-C and SIGTERM stop the split and roll it back
    bool json = false;            // the dry run prints its plan as JSON
};

// The split verb: runs the wizard's run with the terminal standing in for the page, prints the
// columns it dropped and added and the records written. Returns the exit code.
int splitOnTerminal(const ToolSplitRequest& request, QTextStream& out, QTextStream& err);

} // namespace tw::cli

#pragma once

#include "cli/ToolCommand.h"

#include <QString>
#include <QStringList>

namespace fixture {

// What the command-line tool printed and returned, called as its main calls it.
struct ToolResult {
    int code = 0;
    QString out;
    QString err;
};

ToolResult runTool(const QStringList& arguments, const tw::cli::ToolEnvironment& environment = {});

} // namespace fixture

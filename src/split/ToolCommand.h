#pragma once

#include <QStringList>
#include <QTextStream>

namespace tw::split {

// The command-line tool without its main: parses the arguments, runs the verb and returns the
// exit code. Output and errors go to the streams it is given, so tests can read them.
int runTool(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace tw::split

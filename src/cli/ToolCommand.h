#pragma once

#include <QStringList>
#include <QTextStream>
#include <optional>

namespace tw::cli {

// What the tool may read besides its arguments; main fills it from the process, tests by hand.
struct ToolEnvironment {
    QTextStream* in = nullptr;               // standard input, for --password-stdin
    bool terminal = false;                   // standard error is a terminal: draw a bar
    std::optional<QString> passwordVariable; // TARROWIND_PASSWORD, when set
    bool catchInterrupts = false;            // Ctrl-C and SIGTERM roll a split back
};

inline constexpr int usageExitCode = 2;

// The arguments as text, or nullopt (with a message on `err`) when one of them is not valid
// in the system's encoding: decoding would put U+FFFD in place of its bytes and so name
// another file or another separator.
std::optional<QStringList> decodeArguments(int argc, const char* const argv[], QTextStream& err);

// The command-line tool without its main: parses the arguments, runs the verb and returns the
// exit code. Output and errors go to the streams it is given, so tests can read them.
int runTool(const QStringList& arguments, QTextStream& out, QTextStream& err,
            const ToolEnvironment& environment = {});

} // namespace tw::cli

#include "cli/ToolCommand.h"
#include "engines/BuiltInEngines.h"

#include <QCoreApplication>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[]) {
    tw::engines::registerBuiltInEngines();
    // A reader that went away (a closed pipe) shows as a failed write, which the tool reports
    // with its exit code, rather than as a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    // Past a file-size limit (ulimit -f) a write fails with its reason, and the split ends
    // with a message and leaves the file as it was, rather than the process dying mid-write.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    const std::optional<QStringList> arguments = tw::cli::decodeArguments(argc, argv, err);
    if (!arguments)
        return tw::cli::usageExitCode;
    tw::cli::ToolEnvironment environment;
    environment.in = &in;
    environment.terminal = isatty(fileno(stderr)) != 0;
    environment.catchInterrupts = true;
    if (qEnvironmentVariableIsSet("TARROWIND_PASSWORD"))
        environment.passwordVariable = qEnvironmentVariable("TARROWIND_PASSWORD");
    return tw::cli::runTool(*arguments, out, err, environment);
}

#include "split/ToolCommand.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    tw::split::ToolEnvironment environment;
    environment.in = &in;
    environment.terminal = isatty(fileno(stderr)) != 0;
    if (qEnvironmentVariableIsSet("TARROWIND_PASSWORD"))
        environment.passwordVariable = qEnvironmentVariable("TARROWIND_PASSWORD");
    return tw::split::runTool(QCoreApplication::arguments(), out, err, environment);
}

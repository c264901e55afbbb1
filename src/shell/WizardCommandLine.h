#pragma once

#include <QStringList>
#include <QTextStream>
#include <optional>

namespace tw::shell {

// What the wizard's arguments ask for. A file manager opens a database with the wizard by
// handing it the file's path; --help and --version answer and end the program.
struct WizardArguments {
    std::optional<int> exitCode; // set when the program ends here with this code
    QString databaseToOpen;      // empty when no file was named
};

inline constexpr int wizardUsageExitCode = 2;

// The arguments after the program's name (Qt's own options already taken out). Help and version
// go to `out`, a wrong argument's message to `err`.
WizardArguments readWizardArguments(const QStringList& arguments, QTextStream& out,
                                    QTextStream& err);

// The help text, from which the manual page is made; it ends with a line break.
QString wizardHelpText();

} // namespace tw::shell

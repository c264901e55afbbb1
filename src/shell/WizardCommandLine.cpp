/*
 * Reads the wizard's arguments left to right into a WizardArguments. The result is either an exit
 * code, set after help, the version or an error message has been written, or the single database
 * file to open. Options are recognised only before a lone "--"; after it every argument is taken
 * as a file name. The first help, version or wrong argument ends the reading, so later arguments
 * are never looked at.
 */
#include "shell/WizardCommandLine.h"

#include <QCoreApplication>

namespace tw::shell {

QString wizardHelpText() {
    return QCoreApplication::translate(
        "Tarrowind",
        "Usage: tarrowind [options] [FILE]\n"
        "Splits one text field of a database table into several new fields, in a wizard\n"
        "of four pages: the database, the table, the field, then the separator and the\n"
        "label.\n"
        "\n"
        "Options:\n"
        "  -h, --help     Displays help on commandline options.\n"
        "  -v, --version  Displays version information.\n"
        "\n"
        "Arguments:\n"
        "  FILE           A database file (SQLite, .mdb or .accdb) to put on the\n"
        "                 database page. The wizard then waits there, instead of\n"
        "                 moving on with the database remembered from the last run.\n"
        "\n"
        "Exit codes:\n"
        "  0  The wizard was closed, or help or the version was shown.\n"
        "  1  No graphical display is available.\n"
        "  2  Wrong arguments.\n");
}

namespace {

// A result with only the exit code set; databaseToOpen stays empty, so nothing is opened.
WizardArguments endWith(int exitCode) {
    WizardArguments ending;
    ending.exitCode = exitCode;
    return ending;
}

} // namespace

WizardArguments readWizardArguments(const QStringList& arguments, QTextStream& out,
                                    QTextStream& err) {
    WizardArguments result;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        // The "--" itself is used up, not taken as a file name; a second "--" after it falls
        // through to the file branches.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded &&
                   (argument == QLatin1String("-h") || argument == QLatin1String("--help"))) {
            out << wizardHelpText();
            return endWith(0);
        } else if (!optionsEnded &&
                   (argument == QLatin1String("-v") || argument == QLatin1String("--version"))) {
            out << "tarrowind " << TARROWIND_VERSION << '\n';
            return endWith(0);
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            err << QCoreApplication::translate(
                       "Tarrowind", "tarrowind: unknown option \"%1\" (see tarrowind --help).\n")
                       .arg(argument);
            return endWith(wizardUsageExitCode);
        } else if (!result.databaseToOpen.isEmpty()) {
            err << QCoreApplication::translate("Tarrowind",
                                               "tarrowind: give at most one database file.\n");
            return endWith(wizardUsageExitCode);
        } else if (argument.isEmpty()) {
            err << QCoreApplication::translate("Tarrowind",
                                               "tarrowind: the database file's name is empty.\n");
            return endWith(wizardUsageExitCode);
        } else {
            result.databaseToOpen = argument;
        }
    }
    return result;
}

} // namespace tw::shell

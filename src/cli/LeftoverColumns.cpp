/*
 * Prints the leftover column names on one labelled line, or nothing when there are none, so the
 * split and the dry run word them alike.
 */
#include "cli/LeftoverColumns.h"

#include <QCoreApplication>

namespace tw::cli {

void printLeftover(const QStringList& leftover, QTextStream& out) {
    if (!leftover.isEmpty())
        out << QCoreApplication::translate(
                   "Tarrowind", "Columns left from an earlier run, kept with their values: ")
            << leftover.join(QLatin1String(", ")) << '\n';
}

} // namespace tw::cli

/*
 * Runs the command-line tool in the same process, under the program name its main passes first,
 * and keeps both printed streams as text along with the exit code.
 */
#include "ToolRunner.h"

#include <QTextStream>

namespace fixture {

ToolResult runTool(const QStringList& arguments, const tw::cli::ToolEnvironment& environment) {
    ToolResult result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.code = tw::cli::runTool(QStringList{QStringLiteral("tarrowind-split")} + arguments, out,
                                   err, environment);
    out.flush();
    err.flush();
    return result;
}

} // namespace fixture

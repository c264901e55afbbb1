/*
 * Prints the name of each entry whose type is TABLE, one per line, and stops as soon as writing to
 * out fails.
 */
#include "cli/ListTables.h"

#include "cli/ToolOutput.h"

namespace tw::cli {

void listTables(engine::Backend& database, QTextStream& out) {
    for (const engine::TableEntry& entry : database.tables()) {
        if (outputFailed(out))
            return;
        if (entry.type == QLatin1String("TABLE"))
            out << entry.name << '\n';
    }
}

} // namespace tw::cli

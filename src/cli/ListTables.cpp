#include "cli/ListTables.h"

#include "classic/Recordset.h"
#include "cli/ToolOutput.h"

namespace tw::cli {

void listTables(classic::Connection& connection, QTextStream& out) {
    classic::Recordset schema = connection.OpenSchema(classic::Connection::adSchemaTables);
    while (!schema.Eof() && !outputFailed(out)) {
        if (schema.fields()[0].Value().toString() == QLatin1String("TABLE"))
            out << schema.fields()[1].Value().toString() << '\n';
        schema.MoveNext();
    }
}

} // namespace tw::cli

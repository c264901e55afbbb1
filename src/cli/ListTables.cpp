#include "cli/ListTables.h"

#include "classic/Recordset.h"
#include "cli/ToolOutput.h"

namespace tw::split {

void listTables(data::Connection& connection, QTextStream& out) {
    data::Recordset schema = connection.OpenSchema(data::Connection::adSchemaTables);
    while (!schema.Eof() && !outputFailed(out)) {
        if (schema.fields()[0].Value().toString() == QLatin1String("TABLE"))
            out << schema.fields()[1].Value().toString() << '\n';
        schema.MoveNext();
    }
}

} // namespace tw::split

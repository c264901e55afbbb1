#include "classic/Catalogue.h"

#include "classic/Connection.h"
#include "classic/Recordset.h"
#include "engine/EngineError.h"

namespace tw::classic {

QStringList plainTableNames(const DatabaseLocation& location) {
    Connection connection;
    connection.Open(ConnectionString(location));
    Recordset schema = connection.OpenSchema(Connection::adSchemaTables);
    QStringList names;
    while (!schema.Eof()) {
        if (schema.fields()[QStringLiteral("TABLE_TYPE")].Value().toString() ==
            QLatin1String("TABLE"))
            names << schema.fields()[QStringLiteral("TABLE_NAME")].Value().toString();
        schema.MoveNext();
    }
    return names;
}

bool FieldExists(const DatabaseLocation& location, const QString& table, const QString& column) {
    try {
        // Only a question: opened read-only, and answered from the column list, so that a name
        // no bracket can quote ("a]b") and a read-only file are answered truly.
        Connection connection;
        connection.Open(ConnectionString(location));
        engine::Backend& backend = connection.backend();
        return fieldExistsOn(backend, backend.tableNamed(table), column);
    } catch (...) {
        return false;
    }
}

bool fieldExistsOn(engine::Backend& backend, const engine::TableRef& table, const QString& column) {
    const std::vector<engine::ColumnInfo> columns = backend.columns(table);
    return std::any_of(columns.begin(), columns.end(), [&](const engine::ColumnInfo& info) {
        return backend.sameIdentifier(info.name, column);
    });
}

} // namespace tw::classic

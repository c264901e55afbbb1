/*
 * Reads a database's catalogue through Connection and Recordset, and through Backend.
 * GetTableNames opens a connection and collects the plain table names. On failure it shows a
 * message and returns no list, and FillTableList relies on that to leave its list as it was. The
 * two field checks differ: FieldExists tries a query and counts any failure as absent, while
 * fieldExistsOn compares catalogue columns by the engine's own name rule.
 */
#include "Catalogue.h"
#include "OpenRequest.h"

#include "Connection.h"
#include "EngineError.h"
#include "Recordset.h"
#include "core/MainHelpers.h"
#include "core/UserMessages.h"

#include <limits>

namespace tw::data {

std::optional<QStringList> GetTableNames(const QString& path, const DatabaseLocation& location,
                                         core::UserMessages& messages) {
    try {
        // A missing local file returns no list without any message; a server address skips the
        // file check.
        if (!isServerAddress(path) && !core::FileExists(path))
            return std::nullopt;
        Connection connection;
        connection.Open(ConnectionString(location));
        Recordset schema = connection.OpenSchema(Connection::adSchemaTables);
        QStringList names;
        while (!schema.Eof()) {
            // Only rows whose type is "TABLE" are kept, so views, system tables and links are left
            // out.
            if (schema.fields()[QStringLiteral("TABLE_TYPE")].Value().toString() ==
                QLatin1String("TABLE"))
                names << schema.fields()[QStringLiteral("TABLE_NAME")].Value().toString();
            schema.MoveNext();
        }
        schema.Close();
        connection.Close();
        return names;
    } catch (const EngineError& error) {
        // Engine errors show their own number; any other std::exception is shown with the
        // CannotOpen number.
        messages.showMessage(
            QStringLiteral("%1 (Error Number = %2)").arg(error.description()).arg(error.number()));
    } catch (const std::exception& error) {
        messages.showMessage(QStringLiteral("%1 (Error Number = %2)")
                                 .arg(QString::fromUtf8(error.what()))
                                 .arg(ErrorNumber::CannotOpen));
    }
    return std::nullopt;
}

void FillTableList(StringListTarget& list, const QString& path, const DatabaseLocation& location,
                   core::UserMessages& messages) {
    const std::optional<QStringList> names = GetTableNames(path, location, messages);
    // When no list came back the target list is not cleared, so its old contents stay.
    if (!names)
        return;
    // More than 32767 names throws before the list is cleared, so the list is left unchanged.
    if (names->size() > std::numeric_limits<qint16>::max())
        throw EngineError(ErrorNumber::NotSupported,
                          QStringLiteral("The database has more tables than the list can hold."));
    list.clear();
    for (const QString& name : *names)
        list.addItem(name);
    // The first row is selected only when the list is not empty.
    if (list.count() > 0)
        list.selectRow(0);
}

bool FieldExists(const DatabaseLocation& location, const QString& table, const QString& column) {
    try {
        Connection connection;
        connection.Mode = Connection::adModeReadWrite;
        connection.Open(ConnectionString(location));
        Recordset probe;
        probe.Open(QStringLiteral("SELECT [") + column + QStringLiteral("] FROM [") + table +
                       QLatin1Char(']'),
                   connection, Recordset::adOpenDynamic, Recordset::adLockUnspecified);
        // Reaching this line means the query opened; any exception on the way, of whatever kind,
        // gives false.
        return true;
    } catch (...) {
        return false;
    }
}

bool fieldExistsOn(Backend& backend, const QString& table, const QString& column) {
    const std::vector<ColumnInfo> columns = backend.columns(table);
    // Names are matched with the engine's own sameIdentifier, not plain string equality.
    return std::any_of(columns.begin(), columns.end(), [&](const ColumnInfo& info) {
        return backend.sameIdentifier(info.name, column);
    });
}

} // namespace tw::data

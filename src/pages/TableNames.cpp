/*
 * Reads a database's plain table names and loads them into any StringListTarget; GetTableNames
 * reports its own failures, and FillTableList touches the list only when names arrive.
 */
#include "pages/TableNames.h"
#include "engine/OpenRequest.h"

#include "classic/Catalogue.h"
#include "core/MainHelpers.h"
#include "core/UserMessages.h"
#include "engine/EngineError.h"

#include <QCoreApplication>
#include <limits>

namespace tw::pages {

std::optional<QStringList> GetTableNames(const QString& path,
                                         const classic::DatabaseLocation& location,
                                         core::UserMessages& messages) {
    try {
        // A server address has no file to check; a missing file returns nothing and shows no
        // message.
        if (!engine::isServerAddress(path) && !core::FileExists(path))
            return std::nullopt;
        return classic::plainTableNames(location);
    } catch (const engine::EngineError& error) {
        messages.showMessage(QCoreApplication::translate("Tarrowind", "%1 (Error Number = %2)")
                                 .arg(error.description())
                                 .arg(error.number()));
    } catch (const std::exception& error) {
        // Failures that are not engine errors carry no number of their own, so they are shown with
        // CannotOpen's; exceptions of any other type pass through.
        messages.showMessage(QCoreApplication::translate("Tarrowind", "%1 (Error Number = %2)")
                                 .arg(QString::fromUtf8(error.what()))
                                 .arg(engine::ErrorNumber::CannotOpen));
    }
    return std::nullopt;
}

void FillTableList(StringListTarget& list, const QString& path,
                   const classic::DatabaseLocation& location, core::UserMessages& messages) {
    const std::optional<QStringList> names = GetTableNames(path, location, messages);
    if (!names)
        return;
    // This is checked before clearing, so 32768 or more names throw and leave the list untouched;
    // the limit is the largest qint16, 32767.
    if (names->size() > std::numeric_limits<qint16>::max())
        throw engine::EngineError(
            engine::ErrorNumber::NotSupported,
            QCoreApplication::translate("Tarrowind",
                                        "The database has more tables than the list can hold."));
    list.clear();
    for (const QString& name : *names)
        list.addItem(name);
    if (list.count() > 0)
        list.selectRow(0);
}

} // namespace tw::pages

/*
 * Builds and reads back the OLE DB style connection strings the classic code passes around: a
 * provider prefix chosen by file extension, the path, then the password key and the password.
 * parseConnectionString undoes ConnectionString for either provider.
 */
#include "classic/ConnectionString.h"

#include "engine/EngineError.h"

namespace tw::classic {

QString ConnectionString(const DatabaseLocation& location) {
    // A path ending in "accdb" in any case gets the ACE provider; any other path, such as one
    // ending in .mdb, gets Jet.
    const bool ace = location.path.right(5).toLower() == QLatin1String("accdb");
    return QLatin1String(ace ? aceProvider : jetProvider) + location.path +
           QLatin1String(passwordKey) + location.password;
}

DatabaseLocation parseConnectionString(const QString& connectionString) {
    QString rest;
    for (const char* provider : {aceProvider, jetProvider}) {
        const QLatin1String prefix(provider);
        if (connectionString.startsWith(prefix, Qt::CaseInsensitive)) {
            rest = connectionString.mid(prefix.size());
            break;
        }
        // ACE is tried first, so this throw runs only after the Jet prefix, the last one tried,
        // has also failed to match.
        if (provider == jetProvider)
            throw engine::EngineError(
                engine::ErrorNumber::CannotOpen,
                QStringLiteral("The connection string names a provider that this "
                               "program does not know."));
    }
    DatabaseLocation location;
    // The first occurrence splits the text, matched case-sensitively: "C:/a;b.mdb;JET
    // OLEDB:Database Password=p;q" gives path "C:/a;b.mdb" and password "p;q".
    const qsizetype key = rest.indexOf(QLatin1String(passwordKey));
    if (key < 0) {
        location.path = rest;
        return location;
    }
    location.path = rest.left(key);
    location.password = rest.mid(key + qsizetype(qstrlen(passwordKey)));
    return location;
}

} // namespace tw::classic

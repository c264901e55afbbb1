#pragma once

#include "engine/OpenRequest.h"

#include <QString>

namespace tw::classic {

// The path and password as the database page shows them; the page keeps it current.
struct DatabaseLocation {
    QString path;
    QString password;
};

inline constexpr auto aceProvider = "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=";
inline constexpr auto jetProvider = "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=";
inline constexpr auto passwordKey = ";JET OLEDB:Database Password=";

QString ConnectionString(const DatabaseLocation& location);

// The location as the split layer takes it: it opens through the seam, not a connection string.
inline engine::DatabaseAddress seamAddress(const DatabaseLocation& location) {
    return {location.path, location.password};
}

// Reads back what ConnectionString wrote. The path ends at the first password key, so a ";"
// inside the path or the password is kept. Throws EngineError for another provider.
DatabaseLocation parseConnectionString(const QString& connectionString);

} // namespace tw::classic

#pragma once

#include <QString>

namespace tw::engine {

// What reaches an engine: the address of a database (a file path, or a server URI such as
// "postgresql://host/db"), its password and whether the caller will change it. Only a run that
// changes a table asks for writing; a preview or a listing opens read-only on every engine.
struct OpenRequest {
    QString address;
    QString password;
    bool requireWrite = false;
};

// A database as the person names it: its address and password. Whether it is opened for
// writing is not theirs to say but the choice of the run that opens it, so it is not here.
struct DatabaseAddress {
    QString address;
    QString password;

    OpenRequest forReading() const { return {address, password, false}; }
    OpenRequest forWriting() const { return {address, password, true}; }
};

// "scheme://..." names a server; anything else is a file path.
bool isServerAddress(const QString& address);
QString addressScheme(const QString& address);
// The address as it may be remembered: a server address without the password it holds.
QString addressWithoutPassword(const QString& address);

} // namespace tw::engine

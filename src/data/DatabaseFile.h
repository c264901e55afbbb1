#pragma once

#include "Backend.h"

#include <QString>
#include <memory>

namespace tw::data {

enum class FileFormat { Missing, NotAFile, Unreadable, Unknown, Sqlite, Jet3, Jet4, Ace };

// What a file holds, judged by its first bytes and never by its name.
FileFormat detectFileFormat(const QString& path);
QString describeFileFormat(FileFormat format);

struct OpenRequest {
    QString path;
    QString password;
    bool requireWrite = false; // the caller set Mode to read/write
};

// Opens the file with the backend that serves its format, or throws EngineError.
// Nothing is ever created or changed by opening.
std::shared_ptr<Backend> openDatabaseFile(const OpenRequest& request);

} // namespace tw::data

/*
 * Identifies a database file from its leading bytes and opens it with the matching backend.
 * detectFileFormat first checks the path (missing, not a file, unreadable) and only then reads the
 * header, which formatFromHeader classifies. openDatabaseFile turns each format that cannot be
 * opened into an EngineError with its own number and message. It sends SQLite files to the SQLite
 * backend. Jet and ACE files go to the Access backend only when accessEngineAvailable says the
 * engine is there.
 */
#include "DatabaseFile.h"

#include "EngineError.h"
#include "access/AccessBackend.h"
#include "sqlite/SqliteBackend.h"

#include <QFile>
#include <QFileInfo>

namespace tw::data {

namespace {

// At most this many bytes are read from the file; SQLite needs all of them to count as a SQLite
// file.
constexpr qint64 sqliteHeaderSize = 100;

FileFormat formatFromHeader(const QByteArray& head) {
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return head.size() >= sqliteHeaderSize ? FileFormat::Sqlite : FileFormat::Unknown;
    // At least 0x15 bytes are needed so that the byte at index 0x14 can be read.
    if (head.size() >= 0x15) {
        const QByteArray engine = head.mid(4, 15);
        const auto version = static_cast<unsigned char>(head.at(0x14));
        if (engine == QByteArrayLiteral("Standard Jet DB"))
            return version == 0 ? FileFormat::Jet3 : FileFormat::Jet4;
        if (engine == QByteArrayLiteral("Standard ACE DB"))
            return FileFormat::Ace;
    }
    return FileFormat::Unknown;
}

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

} // namespace

FileFormat detectFileFormat(const QString& path) {
    const QFileInfo info(path);
    // The checks run in order: missing, not a regular file, cannot be opened, and only then the
    // header bytes.
    if (path.isEmpty() || !info.exists())
        return FileFormat::Missing;
    if (!info.isFile())
        return FileFormat::NotAFile;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileFormat::Unreadable;
    // A short or empty read falls through to Unknown in formatFromHeader.
    return formatFromHeader(file.read(sqliteHeaderSize));
}

QString describeFileFormat(FileFormat format) {
    switch (format) {
    case FileFormat::Sqlite:
        return QStringLiteral("SQLite 3 database");
    case FileFormat::Jet3:
        return QStringLiteral("Microsoft Access 97 (Jet 3) database");
    case FileFormat::Jet4:
        return QStringLiteral("Microsoft Access 2000-2003 (Jet 4) database");
    case FileFormat::Ace:
        return QStringLiteral("Microsoft Access 2007 or later (ACE) database");
    case FileFormat::Missing:
    case FileFormat::NotAFile:
    case FileFormat::Unreadable:
    case FileFormat::Unknown:
        // The formats that cannot be opened all share the fallback text below.
        break;
    }
    return QStringLiteral("unknown file");
}

std::shared_ptr<Backend> openDatabaseFile(const OpenRequest& request) {
    const FileFormat format = detectFileFormat(request.path);
    switch (format) {
    case FileFormat::Missing:
        throw EngineError(ErrorNumber::FileNotFound,
                          QStringLiteral("Could not find file '%1'.").arg(request.path));
    case FileFormat::NotAFile:
        throw EngineError(
            ErrorNumber::CannotOpen,
            QStringLiteral("'%1' is a folder, not a database file.").arg(request.path));
    case FileFormat::Unreadable:
        throw EngineError(
            ErrorNumber::CannotOpen,
            QStringLiteral("The file '%1' cannot be read: permission denied.").arg(request.path));
    case FileFormat::Unknown:
        throw EngineError(ErrorNumber::UnrecognizedFormat,
                          QStringLiteral("Unrecognized database format: '%1' is not a database "
                                         "file, or it is damaged or incomplete.")
                              .arg(fileName(request.path)));
    case FileFormat::Sqlite:
        return openSqliteFile(request);
    case FileFormat::Jet3:
    case FileFormat::Jet4:
    case FileFormat::Ace:
        // Jet and ACE files are recognised even when no Access engine is present; they are then
        // refused with a message naming the format.
        if (!accessEngineAvailable())
            throw EngineError(ErrorNumber::UnrecognizedFormat,
                              QStringLiteral("'%1' is a %2. This build cannot open Access "
                                             "files yet.")
                                  .arg(fileName(request.path), describeFileFormat(format)));
        return openAccessFile(request);
    }
    // Reached only for a value outside the enumerators handled in the switch.
    throw EngineError(ErrorNumber::UnrecognizedFormat, QStringLiteral("Unknown file format."));
}

} // namespace tw::data

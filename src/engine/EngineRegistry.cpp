#include "engine/EngineRegistry.h"

#include "engine/EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

namespace tw::engine {

namespace {

std::vector<Engine>& engines() {
    static std::vector<Engine> list;
    return list;
}

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// The known signatures of files no registered engine reads, so that the message can say what
// the file is rather than that it is unknown.
QString knownKindOf(const QByteArray& head) {
    if (head.size() >= 0x15 && head.mid(4, 15) == QByteArrayLiteral("Standard Jet DB"))
        return QStringLiteral("Microsoft Access (Jet) database");
    if (head.size() >= 0x15 && head.mid(4, 15) == QByteArrayLiteral("Standard ACE DB"))
        return QStringLiteral("Microsoft Access 2007 or later (ACE) database");
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return QStringLiteral("SQLite 3 database");
    return {};
}

QByteArray readHead(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        throw EngineError(ErrorNumber::FileNotFound,
                          QStringLiteral("Could not find file '%1'.").arg(path));
    if (!info.isFile())
        throw EngineError(ErrorNumber::CannotOpen,
                          QStringLiteral("'%1' is a folder, not a database file.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EngineError(
            ErrorNumber::CannotOpen,
            QStringLiteral("The file '%1' cannot be read: permission denied.").arg(path));
    return file.read(fileHeadSize);
}

// The path as the engine must be given it to open the file that was checked. An engine may
// read a name as a URI (SQLite takes "file:name?mode=memory" for another database); a
// relative path that starts with "./" is never one, and an absolute path never is either.
QString exactPath(const QString& path) {
    return QDir::isAbsolutePath(path) ? path : QStringLiteral("./") + path;
}

std::shared_ptr<Backend> openFile(const OpenRequest& request) {
    const QByteArray head = readHead(request.address);
    OpenRequest exact = request;
    exact.address = exactPath(request.address);
    for (const Engine& engine : engines())
        if (engine.readsFile && engine.readsFile(head))
            return engine.open(exact);
    const QString kind = knownKindOf(head);
    if (!kind.isEmpty())
        throw EngineError(ErrorNumber::UnrecognizedFormat,
                          QStringLiteral("'%1' is a %2. This build cannot open such files.")
                              .arg(fileName(request.address), kind));
    throw EngineError(ErrorNumber::UnrecognizedFormat,
                      QStringLiteral("Unrecognized database format: '%1' is not a database "
                                     "file, or it is damaged or incomplete.")
                          .arg(fileName(request.address)));
}

std::shared_ptr<Backend> openServer(const OpenRequest& request) {
    const QString scheme = addressScheme(request.address);
    for (const Engine& engine : engines())
        if (engine.schemes.contains(scheme, Qt::CaseInsensitive))
            return engine.open(request);
    throw EngineError(ErrorNumber::UnrecognizedFormat,
                      QStringLiteral("This build cannot open \"%1:\" addresses.").arg(scheme));
}

} // namespace

void registerEngine(Engine engine) {
    engines().push_back(std::move(engine));
}

bool engineRegistered(const QString& name) {
    for (const Engine& engine : engines())
        if (engine.name == name)
            return true;
    return false;
}

std::shared_ptr<Backend> openDatabase(const OpenRequest& request) {
    return isServerAddress(request.address) ? openServer(request) : openFile(request);
}

} // namespace tw::engine

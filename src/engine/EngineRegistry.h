#pragma once

#include "engine/Backend.h"
#include "engine/OpenRequest.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>

namespace tw::engine {

// One database engine the program can use. A file engine says which files are its own by
// their first bytes, never by their names; a server engine by the schemes of its addresses.
struct Engine {
    QString name;
    std::function<bool(const QByteArray& head)> readsFile;
    QStringList schemes;
    std::function<std::shared_ptr<Backend>(const OpenRequest& request)> open;
};

// How many leading bytes of a file the engines are shown to recognise it.
inline constexpr qint64 fileHeadSize = 100;

// The engines of the process. Like the providers a system registers, they are installed once
// at start-up, before anything is opened: each main calls the registration of the engines it
// wants (tw::engines::registerBuiltInEngines() for all of them).
void registerEngine(Engine engine);
bool engineRegistered(const QString& name);

// Opens the database at the request's address with the engine that serves it, or throws
// EngineError. Nothing is ever created or changed by opening.
std::shared_ptr<Backend> openDatabase(const OpenRequest& request);

} // namespace tw::engine

#include "engines/sqlite/SqliteEngine.h"

#include "engines/sqlite/SqliteBackend.h"

namespace tw::sqlite {

engine::Engine sqliteEngine() {
    return {QStringLiteral("SQLite"),
            [](const QByteArray& head) {
                // A file shorter than SQLite's header is damaged, not SQLite's to open.
                return head.size() >= engine::fileHeadSize &&
                       head.startsWith(QByteArrayLiteral("SQLite format 3\0"));
            },
            {},
            [](const engine::OpenRequest& request) -> std::shared_ptr<engine::Backend> {
                return std::make_shared<SqliteBackend>(request);
            }};
}

} // namespace tw::sqlite

#include "engines/postgres/PgEngine.h"

#include "engines/postgres/PgBackend.h"

namespace tw::pg {

engine::Engine postgresEngine() {
    return {QStringLiteral("PostgreSQL"),
            {},
            {QStringLiteral("postgresql"), QStringLiteral("postgres")},
            [](const engine::OpenRequest& request) -> std::shared_ptr<engine::Backend> {
                return std::make_shared<PgBackend>(request);
            }};
}

} // namespace tw::pg

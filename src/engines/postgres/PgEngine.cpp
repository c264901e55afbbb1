#include "engines/postgres/PgEngine.h"

#include "engines/postgres/PgBackend.h"

namespace tw::data {

Engine postgresEngine() {
    return {QStringLiteral("PostgreSQL"),
            {},
            {QStringLiteral("postgresql"), QStringLiteral("postgres")},
            [](const OpenRequest& request) -> std::shared_ptr<Backend> {
                return std::make_shared<PgBackend>(request);
            }};
}

} // namespace tw::data

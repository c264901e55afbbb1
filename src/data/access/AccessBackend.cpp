#include "AccessBackend.h"

#include "../EngineError.h"

namespace tw::data {

bool accessEngineAvailable() {
    return false;
}

std::shared_ptr<Backend> openAccessFile(const OpenRequest& request) {
    throw EngineError(ErrorNumber::UnrecognizedFormat,
                      QStringLiteral("'%1' is an Access database. This build cannot open "
                                     "Access files yet.")
                          .arg(request.path));
}

} // namespace tw::data

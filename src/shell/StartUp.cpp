#include "StartUp.h"

#include "core/UserMessages.h"

namespace tw::shell {

void CheckAccessInstalled(const std::function<bool()>& canOpenAccessFiles,
                          core::UserMessages& messages) {
    bool available = false;
    try {
        available = canOpenAccessFiles();
    } catch (...) {
        available = false;
    }
    if (!available)
        messages.showMessage(QLatin1String(accessMissingMessage));
}

} // namespace tw::shell

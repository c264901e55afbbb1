/*
 * Runs the given Access check and, when it says no or throws, shows the translated missing-Access
 * message.
 */
#include "shell/StartUp.h"
#include "core/Translate.h"

#include "core/UserMessages.h"

namespace tw::shell {

void CheckAccessInstalled(const std::function<bool()>& canOpenAccessFiles,
                          core::UserMessages& messages) {
    bool available = false;
    // A throwing check counts as unavailable rather than as a start-up failure.
    try {
        available = canOpenAccessFiles();
    } catch (...) {
        available = false;
    }
    if (!available)
        messages.showMessage(core::translated(accessMissingMessage));
}

} // namespace tw::shell

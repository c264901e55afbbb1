#pragma once

#include <QUrl>
#include <functional>

namespace tw::core {
class UserMessages;
}

namespace tw::shell {

inline constexpr auto accessMissingMessage = QT_TRANSLATE_NOOP(
    "Tarrowind",
    "Access is not installed on this computer. You need to have it installed to use this "
    "software.");

// What the start-up sequence asks of the world outside the pages; tests replace each one.
struct StartUpServices {
    std::function<double()> draw;             // a number in [0, 1)
    std::function<void(const QUrl&)> openUrl; // the program launcher
    std::function<void()> showSplash;         // returns once the splash is hidden
    std::function<bool()> canOpenAccessFiles; // whether Access files can be read here
    // A file the wizard was started with (opened from a file manager): it takes the place of
    // the remembered one, and the wizard waits on the database page.
    QString databaseToOpen = {};
};

// Says once that Access files cannot be opened; start-up goes on either way.
void CheckAccessInstalled(const std::function<bool()>& canOpenAccessFiles,
                          core::UserMessages& messages);

} // namespace tw::shell

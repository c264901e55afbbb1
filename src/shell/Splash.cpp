#include "Splash.h"

#include "Settings.h"

namespace tw::shell {

void SplashShow(Settings& settings, const QString& programFolder) {
    // Only the wish is read here; the picture and its window come with the splash window.
    settings.read(QLatin1String(Settings::showAgain), QStringLiteral("0"));
    Q_UNUSED(programFolder);
}

} // namespace tw::shell

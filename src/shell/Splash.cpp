#include "Splash.h"

#include "Settings.h"

namespace tw::shell {

void SplashShow(Settings& settings, const QString& programFolder) {
    // No splash window exists yet; the wish is read so that the store sees the same calls.
    settings.read(QLatin1String(Settings::showAgain), QStringLiteral("0"));
    Q_UNUSED(programFolder);
}

} // namespace tw::shell

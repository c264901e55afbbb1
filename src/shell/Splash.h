#pragma once

#include <QString>

namespace tw::shell {

class Settings;

// The start-up picture from "Splash/" beside the program, unless the person asked to hide it.
// Returns once the splash is hidden again.
void SplashShow(Settings& settings, const QString& programFolder);

} // namespace tw::shell

#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QLabel;

namespace tw::shell {

class Settings;

// How long the splash stays and how that is measured; tests pass a clock of their own.
struct SplashTiming {
    double seconds = 4.0;
    // Milliseconds on a monotonic clock; empty: the real one, so the wait is the same across
    // midnight or a change of the system time.
    std::function<qint64()> clock;
    // Rests between two passes of the wait, at most the given milliseconds; empty: sleeps.
    std::function<void(qint64)> rest;
};

// Whether the stored "ShowAgain" text asks for the splash: only a number equal to 0 does, and
// a text that is not a number does too, so a damaged value never hides it for good.
bool splashWanted(const QString& showAgain);

// The splash picture: the first normal file of "Splash/" in name order (not hidden, not a
// folder); empty when there is none.
QString firstSplashPicture(const QString& programFolder);

// The start-up picture with "Hide this at next startup" below it. Exists once; after its one
// showing it stays hidden until the program ends.
class Splash final : public QWidget {
    Q_OBJECT
  public:
    Splash(Settings& settings, QString programFolder, SplashTiming timing = {});

    // Shows the picture for the pause unless the person asked to hide it or there is no
    // picture; returns once the splash is hidden again.
    void SplashShow();

    // Lays the splash out around its picture without showing it; false when there is no
    // picture that can be shown. SplashShow does this itself.
    bool prepare();

    QCheckBox& Check1() const { return *check1_; }

  private:
    bool loadPicture(const QString& path);
    void Pause(double seconds);
    void Check1_Click();

    Settings& settings_;
    QString programFolder_;
    SplashTiming timing_;
    bool shown_ = false;
    QLabel* image1_;
    QCheckBox* check1_;
    std::array<QWidget*, 4> lines_{};
};

} // namespace tw::shell

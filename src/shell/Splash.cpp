/*
 * Shows a start-up picture once. SplashShow reads the ShowAgain setting and takes the first
 * picture from the Splash folder. It lays the window out with splashLayout in twips converted at
 * the screen's resolution, then keeps it up for the set seconds while events are still handled.
 * The check box writes its state back to the setting as soon as it is clicked, and splashWanted
 * reads it on the next start.
 */
#include "shell/Splash.h"
#include "core/Translate.h"

#include "core/MainHelpers.h"
#include "shell/AppTitle.h"
#include "shell/Settings.h"
#include "shell/SplashLayout.h"
#include "shell/WindowLook.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QThread>
#include <cmath>

namespace tw::shell {

namespace {

constexpr qint64 restMilliseconds = 10;

QFont checkFont() {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(9.0);
    font.setBold(true);
    return font;
}

} // namespace

bool splashWanted(const QString& showAgain) {
    bool number = false;
    const double value = showAgain.trimmed().toDouble(&number);
    // "0" or "abc" shows the splash; "1" or "-2" hides it; a number that is not finite shows it as
    // well.
    return !number || !std::isfinite(value) || value == 0.0;
}

QString firstSplashPicture(const QString& programFolder) {
    const QDir folder(programFolder + QStringLiteral("/Splash"));
    const QStringList names =
        folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    return names.isEmpty() ? QString() : folder.filePath(names.first());
}

Splash::Splash(Settings& settings, QString programFolder, SplashTiming timing)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), settings_(settings),
      programFolder_(std::move(programFolder)), timing_(std::move(timing)) {
    setObjectName(QStringLiteral("Splash"));
    fillBackground(*this, Qt::white);

    image1_ = new QLabel(this);
    image1_->setObjectName(QStringLiteral("Image1"));
    image1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    check1_ =
        new QCheckBox(QCoreApplication::translate("Tarrowind", "Hide this at next startup"), this);
    check1_->setObjectName(QStringLiteral("Check1"));
    check1_->setFont(checkFont());
    fillBackground(*check1_, Qt::white);
    // Only clicks write the setting; setting the check state from code does not emit clicked.
    connect(check1_, &QCheckBox::clicked, this, [this] { Check1_Click(); });

    const QColor lineColour = palette().color(QPalette::WindowText);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        lines_[i] = new QWidget(this);
        lines_[i]->setObjectName(QStringLiteral("Line%1").arg(i + 1));
        fillBackground(*lines_[i], lineColour);
    }
}

void Splash::SplashShow() {
    if (shown_)
        return;
    const QString showAgain =
        settings_.read(QLatin1String(Settings::showAgain), QStringLiteral("0"));
    if (!splashWanted(showAgain) || !prepare())
        return;
    // Set before show, because Pause handles events and a second call arriving then must return at
    // once.
    shown_ = true;
    show();
    CenterForm(*this);
    Pause(timing_.seconds);
    hide();
}

bool Splash::prepare() {
    const QString picture = firstSplashPicture(programFolder_);
    if (picture.isEmpty() || !core::FileExists(picture))
        return false;
    setWindowTitle(core::translated(applicationTitle));
    return loadPicture(picture);
}

// The picture at its natural size, the window and its parts placed around it.
bool Splash::loadPicture(const QString& path) {
    QImageReader reader(path);
    // The format comes from the bytes, not from the file's extension.
    reader.setDecideFormatFromContent(true);
    const QImage picture = reader.read();
    if (picture.isNull())
        return false;
    const double dpiX = logicalDpiX();
    const double dpiY = logicalDpiY();
    const auto px = [&](QRect twips) {
        return QRect(twipsToPixels(twips.left(), dpiX), twipsToPixels(twips.top(), dpiY),
                     twipsToPixels(twips.width(), dpiX), twipsToPixels(twips.height(), dpiY));
    };
    // At 96 dpi a 300-pixel picture is 4500 twips, and the 300-twip strip below it is 20 pixels.
    const SplashLayout layout =
        splashLayout({pixelsToTwips(picture.width(), dpiX), pixelsToTwips(picture.height(), dpiY)});

    image1_->setPixmap(QPixmap::fromImage(picture));
    image1_->setGeometry(px(layout.image));
    setFixedSize(twipsToPixels(layout.window.width(), dpiX),
                 twipsToPixels(layout.window.height(), dpiY));
    check1_->setGeometry(px(layout.check));
    // The image label spans the whole window, strip included, so the check box and lines are
    // raised above it.
    check1_->raise();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const QLine& line = layout.lines[i];
        const QPoint from(twipsToPixels(line.x1(), dpiX), twipsToPixels(line.y1(), dpiY));
        const QPoint to(twipsToPixels(line.x2(), dpiX), twipsToPixels(line.y2(), dpiY));
        // One pixel wide; the window cuts off what lies beyond its edge.
        lines_[i]->setGeometry(QRect(from, to).normalized());
        lines_[i]->raise();
    }
    return true;
}

// Waits while the windows go on handling their events, so the splash repaints and its check
// box can be clicked.
void Splash::Pause(double seconds) {
    QElapsedTimer monotonic;
    monotonic.start();
    std::function<qint64()> now = timing_.clock;
    if (!now)
        now = [&monotonic] { return monotonic.elapsed(); };
    std::function<void(qint64)> rest = timing_.rest;
    if (!rest)
        rest = [](qint64 ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    // 4.0 seconds becomes 4000 ms; the clock is read afresh on each pass.
    const qint64 length = qRound64(seconds * 1000.0);
    const qint64 start = now();
    while (now() - start < length) {
        QCoreApplication::processEvents();
        const qint64 left = length - (now() - start);
        // Rests at most 10 ms between passes so clicks and repaints are handled often, and skips
        // the rest once time is up.
        if (left > 0)
            rest(std::min(left, restMilliseconds));
    }
}

void Splash::Check1_Click() {
    try {
        // "1" when checked, which splashWanted reads on the next start as hiding the splash; "0"
        // brings it back.
        settings_.write(QLatin1String(Settings::showAgain),
                        check1_->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    } catch (...) {
        // The store reports nothing; neither does the splash.
    }
}

} // namespace tw::shell

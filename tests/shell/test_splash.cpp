// The start-up splash: when it shows, its geometry around the picture, the check box and the
// stored wish, and the pause. The pause runs on a clock the test moves, so nothing waits long.

#include "TestMain.h"
#include "shell/Settings.h"
#include "shell/Splash.h"
#include "shell/SplashLayout.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using tw::shell::Settings;
using tw::shell::Splash;
using tw::shell::SplashLayout;
using tw::shell::SplashTiming;

namespace {

// A clock that moves on by `step` milliseconds each time it is read; `onRead` sees the splash
// while it waits.
struct SteppingClock {
    // The reading the clock starts from. Each read adds `step` before returning, so the first
    // value handed out is 1,000,250.
    qint64 now = 1'000'000;
    qint64 step = 250;
    // Counts calls to the clock, so a test can act at a chosen reading, such as the third.
    int reads = 0;
    std::function<void()> onRead;

    // Builds a SplashTiming from three things: the pause in seconds, this clock, and a function
    // taking a qint64 that does nothing. Only the clock's reads move time forward, so no real time
    // passes during the pause.
    SplashTiming timing(double seconds = 4.0) {
        return {seconds,
                [this] {
                    // onRead runs before `now` is stepped, so a handler that reads `now` sees the
                    // value that the previous read returned.
                    ++reads;
                    if (onRead)
                        onRead();
                    return now += step;
                },
                [](qint64) {}};
    }
};

class SplashFixture {
  public:
    // `dir` is declared before `settings`, so the temporary folder exists before its path is used
    // for the INI file.
    SplashFixture()
        : settings(std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")),
                                               QSettings::IniFormat)) {}

    // Writes raw bytes into the Splash subfolder, creating the folder first. A failed open aborts
    // the whole run with qFatal.
    QString addFile(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(dir.filePath(QStringLiteral("Splash")));
        const QString path = dir.filePath(QStringLiteral("Splash/") + name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write(bytes);
        return path;
    }

    // Saves a solid-colour PNG of the given pixel size into the Splash subfolder.
    void addPicture(const QString& name, QSize size) {
        QDir().mkpath(dir.filePath(QStringLiteral("Splash")));
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(dir.filePath(QStringLiteral("Splash/") + name), "PNG"));
    }

    // ShowAgain is read through a separate QSettings on the same INI file, not through the
    // fixture's Settings object.
    QString stored() const {
        return QSettings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
            .value(QStringLiteral("Tarrowind/ShowAgain"))
            .toString();
    }

    QTemporaryDir dir;
    Settings settings;
};

// Runs SplashShow and tells whether the splash was on screen during its pause.
bool showsSplash(SplashFixture& fixture) {
    SteppingClock clock;
    Splash splash(fixture.settings, fixture.dir.path(), clock.timing());
    bool seen = false;
    // Visibility is sampled on every clock read, that is, while SplashShow is still pausing.
    // Checking only after it returns would always see the splash hidden.
    clock.onRead = [&] { seen = seen || splash.isVisible(); };
    splash.SplashShow();
    // A splash still visible after SplashShow aborts the run.
    if (splash.isVisible())
        qFatal("the splash is still on screen after SplashShow");
    return seen;
}

} // namespace

class SplashTest : public QObject {
    Q_OBJECT

  private slots:
    void layoutAroundA4000By3000TwipPicture() {
        // A 4000 by 3000 twip picture gets a 300 twip strip below it, so the window is 3300 high.
        // The check box spans 2905 to 3280, which puts its foot 20 twips above the window's. The
        // right and bottom lines sit 10 twips inside the edges, at 3990 and 3290.
        const SplashLayout layout = tw::shell::splashLayout({4000, 3000});
        QCOMPARE(layout.window, QSize(4000, 3300));
        QCOMPARE(layout.image, QRect(0, 0, 4000, 3300));
        QCOMPARE(layout.check, QRect(120, 2905, 4215, 375));
        QCOMPARE(layout.lines[0], QLine(0, 0, 0, 10000));
        QCOMPARE(layout.lines[1], QLine(0, 0, 10000, 0));
        QCOMPARE(layout.lines[2], QLine(3990, 0, 3990, 10000));
        QCOMPARE(layout.lines[3], QLine(0, 3290, 10000, 3290));
    }

    void borderReachesAroundAPictureLargerThanTheLines() {
        // When the picture is larger than 10000 twips, the lines reach across the window instead.
        // The top line is 12000 long, and the right line at 11990 runs down 11300, which is 11000
        // plus the 300 strip.
        const SplashLayout layout = tw::shell::splashLayout({12000, 11000});
        QCOMPARE(layout.lines[1], QLine(0, 0, 12000, 0));
        QCOMPARE(layout.lines[2], QLine(11990, 0, 11990, 11300));
    }

    void showAgain_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("shown");
        // 1, 2 and -1 hide the splash. Absent, empty, non-numeric text, " 0.0 " and "nan" all show
        // it.
        QTest::newRow("absent") << QString() << true;
        QTest::newRow("0") << "0" << true;
        QTest::newRow("1") << "1" << false;
        QTest::newRow("2") << "2" << false;
        QTest::newRow("-1") << "-1" << false;
        QTest::newRow("not a number") << "x" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("0.0 with blanks") << " 0.0 " << true;
        QTest::newRow("nan") << "nan" << true;
    }

    void showAgain() {
        QFETCH(QString, stored);
        QFETCH(bool, shown);
        SplashFixture fixture;
        fixture.addPicture(QStringLiteral("splash.png"), {60, 40});
        // A null QString leaves the key absent, rather than storing it empty.
        if (!stored.isNull())
            fixture.settings.write(QStringLiteral("ShowAgain"), stored);
        QCOMPARE(showsSplash(fixture), shown);
        // The stored value must read back unchanged after the splash is shown.
        QCOMPARE(fixture.stored(), stored); // showing it writes nothing
    }

    void windowAroundThePicture() {
        SplashFixture fixture;
        SteppingClock clock;
        Splash splash(fixture.settings, fixture.dir.path(), clock.timing());
        const double dpiX = splash.logicalDpiX();
        const double dpiY = splash.logicalDpiY();
        // The picture is made exactly 4000 by 3000 twips at the splash's own logical DPI. The
        // window's expected sizes can then be worked out with twipsToPixels on the same figures.
        const QSize picture(tw::shell::twipsToPixels(4000, dpiX),
                            tw::shell::twipsToPixels(3000, dpiY));
        fixture.addPicture(QStringLiteral("splash.png"), picture);
        QRect frame;
        // The frame geometry is captured during the pause, while the window is on screen and
        // placed.
        clock.onRead = [&] { frame = splash.frameGeometry(); };
        splash.SplashShow();

        const int strip = tw::shell::twipsToPixels(300, dpiY);
        QCOMPARE(splash.size(), QSize(picture.width(), picture.height() + strip));
        QCOMPARE(splash.windowTitle(), QStringLiteral("Tarrowind"));
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        auto* image = splash.findChild<QLabel*>(QStringLiteral("Image1"));
        QCOMPARE(image->geometry(), QRect(QPoint(0, 0), splash.size()));
        QCOMPARE(image->pixmap().size(), picture);

        // The check box's foot is 20 twips above the window's; it reaches into the picture.
        const QRect check = splash.Check1().geometry();
        QCOMPARE(check.left(), tw::shell::twipsToPixels(120, dpiX));
        // The twips are converted to pixels separately for each figure and the results may differ
        // by a pixel in rounding, so the 20 twip gap may be off by one pixel.
        QVERIFY(qAbs(splash.height() - (check.y() + check.height()) -
                     tw::shell::twipsToPixels(20, dpiY)) <= 1);
        // The check box is 375 twips tall, taller than the 300 twip strip, so its top lies above
        // the picture's bottom edge.
        QVERIFY(check.y() < picture.height());
        QCOMPARE(splash.Check1().text(), QStringLiteral("Hide this at next startup"));
        QVERIFY(!splash.Check1().isChecked());
        QVERIFY(splash.Check1().autoFillBackground());
        QCOMPARE(splash.Check1().palette().color(splash.Check1().backgroundRole()),
                 QColor(Qt::white));

        const auto line = [&](const char* name) {
            return splash.findChild<QWidget*>(QLatin1String(name))->geometry();
        };
        QCOMPARE(line("Line1").x(), 0);
        QVERIFY(line("Line1").height() >= splash.height());
        QCOMPARE(line("Line2").y(), 0);
        QCOMPARE(line("Line3").x(), splash.width() - 1);
        QCOMPARE(line("Line4").y(), splash.height() - 1);
        QVERIFY(line("Line4").width() >= splash.width());

        // The frame's centre must be within 2 pixels, by Manhattan distance, of the primary
        // screen's centre.
        const QPoint middle = QGuiApplication::primaryScreen()->geometry().center();
        QVERIFY((frame.center() - middle).manhattanLength() <= 2);
    }

    void firstNormalFileByNameIsThePicture() {
        SplashFixture fixture;
        // The files are added out of name order, together with a hidden file and a folder whose
        // names sort before "a.png". Only a.png may be chosen.
        fixture.addPicture(QStringLiteral("b.png"), {20, 20});
        fixture.addPicture(QStringLiteral("a.png"), {10, 12});
        fixture.addPicture(QStringLiteral(".0-hidden.png"), {30, 30});
        QDir(fixture.dir.path()).mkpath(QStringLiteral("Splash/0-folder"));
        QCOMPARE(tw::shell::firstSplashPicture(fixture.dir.path()),
                 fixture.dir.filePath(QStringLiteral("Splash/a.png")));
    }

    void noSplashWithoutAPicture_data() {
        QTest::addColumn<QStringList>("files");
        // "no folder" creates nothing at all. The name "-" stands for making an empty Splash
        // folder.
        QTest::newRow("no folder") << QStringList();
        QTest::newRow("empty folder") << QStringList{QStringLiteral("-")};
        // The text file sorts first, so it is the file taken, and the PNG after it is never used.
        QTest::newRow("first file is not a picture")
            << QStringList{QStringLiteral("a-readme.txt"), QStringLiteral("b.png")};
    }

    void noSplashWithoutAPicture() {
        QFETCH(QStringList, files);
        SplashFixture fixture;
        for (const QString& name : files) {
            if (name == QLatin1String("-"))
                QDir().mkpath(fixture.dir.filePath(QStringLiteral("Splash")));
            else if (name.endsWith(QLatin1String(".png")))
                fixture.addPicture(name, {20, 20});
            else
                fixture.addFile(name, "Put a picture in this folder.");
        }
        QVERIFY(!showsSplash(fixture));
    }

    void checkBoxStoresEveryClickWhileTheSplashStays() {
        SplashFixture fixture;
        fixture.addPicture(QStringLiteral("splash.png"), {300, 200});
        SteppingClock clock;
        Splash splash(fixture.settings, fixture.dir.path(), clock.timing());
        QStringList storedAfterClicks;
        clock.onRead = [&] {
            // The box is clicked on the third and sixth clock reads, and the stored value is read
            // after each. It must be 1 after the first click and 0 after the second.
            if (clock.reads == 3 || clock.reads == 6) {
                QTest::mouseClick(&splash.Check1(), Qt::LeftButton);
                storedAfterClicks << fixture.stored();
            }
        };
        splash.SplashShow();
        QCOMPARE(storedAfterClicks, (QStringList{QStringLiteral("1"), QStringLiteral("0")}));
        // More than six reads show that the pause went on after both clicks.
        QVERIFY(clock.reads > 6);
        QVERIFY(!splash.isVisible());
    }

    // The pause ends at the first reading of the clock 4 seconds after its start, and the
    // windows' events are handled while it waits.
    void pauseEndsAfterFourSeconds() {
        SplashFixture fixture;
        fixture.addPicture(QStringLiteral("splash.png"), {50, 50});
        SteppingClock clock;
        // With a step of 300 ms, the last reading can overshoot the 4000 ms pause by less than two
        // steps.
        clock.step = 300;
        Splash splash(fixture.settings, fixture.dir.path(), clock.timing());
        QList<qint64> readings;
        bool visibleAtLastReading = false;
        bool eventHandled = false;
        clock.onRead = [&] {
            readings << clock.now;
            visibleAtLastReading = splash.isVisible();
            // The queued call posted at the second reading runs only if SplashShow handles events
            // while it waits.
            if (readings.size() == 2)
                QMetaObject::invokeMethod(
                    &splash, [&] { eventHandled = true; }, Qt::QueuedConnection);
        };
        splash.SplashShow();
        QVERIFY(eventHandled);
        QVERIFY(visibleAtLastReading);
        // Readings are taken before the step: the first is the start.
        const qint64 start = readings.first() + clock.step;
        const qint64 last = readings.last() + clock.step;
        // Start is 1,000,300, and the returned values rise by 300. The first value at least 4000
        // past the start is 1,004,500, a difference of 4200, which lies in the allowed range of
        // 4000 to 4599.
        QVERIFY(last - start >= 4000);
        QVERIFY(last - start < 4000 + 2 * clock.step);
    }

    void pauseOnTheRealClock() {
        SplashFixture fixture;
        fixture.addPicture(QStringLiteral("splash.png"), {50, 50});
        // No clock function and no function taking a qint64 are supplied here, so real time is
        // measured: a 0.2 second pause must take at least 200 ms.
        Splash splash(fixture.settings, fixture.dir.path(), SplashTiming{0.2, {}, {}});
        QElapsedTimer timer;
        timer.start();
        splash.SplashShow();
        QVERIFY(timer.elapsed() >= 200);
    }

    void shownOnlyOncePerRun() {
        SplashFixture fixture;
        fixture.addPicture(QStringLiteral("splash.png"), {50, 50});
        SteppingClock clock;
        Splash splash(fixture.settings, fixture.dir.path(), clock.timing());
        splash.SplashShow();
        const int reads = clock.reads;
        QVERIFY(reads > 0);
        // A second SplashShow on the same splash does not read the clock again, so it does not
        // pause a second time.
        splash.SplashShow();
        QCOMPARE(clock.reads, reads);
    }
};

TARROWIND_TEST_MAIN(SplashTest)
#include "test_splash.moc"

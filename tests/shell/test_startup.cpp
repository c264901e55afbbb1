/*
 * Tests how the database page starts up. The cases cover where the page appears on a first run and
 * the order of the start-up steps passed in as StartUpServices. They cover going straight to the
 * table page for a remembered database that opens. They also cover staying on the database page
 * for an opened file, a missing file, or a file that is not a database. init builds a fresh
 * WizardFixture before each test and cleanup drops it, so settings, messages and opened links
 * never carry over.
 */
#include "PagesFixture.h"
#include "TestMain.h"

#include "pages/Form1.h"
#include "pages/Form2.h"
#include "shell/HomePage.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>

using namespace testing;

class StartUpTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WizardFixture> fixture;

    // Stores a database path and password as an earlier run would have. The tests call it before
    // Form_Load, which reads them.
    void remember(const QString& path, const QString& password) {
        fixture->settings.write(QLatin1String(tw::shell::Settings::database), path);
        fixture->settings.write(QLatin1String(tw::shell::Settings::password), password);
    }

  private slots:
    void init() { fixture = std::make_unique<WizardFixture>(); }
    void cleanup() { fixture.reset(); }

    void firstRunShowsTheEmptyDatabasePage() {
        auto& wizard = fixture->wizard();
        wizard.form1().Form_Load(fixture->quietStartUp());
        QVERIFY(wizard.form1().isVisible());
        QCOMPARE(wizard.form1().windowTitle(), QStringLiteral("Tarrowind"));
        // The page must be centred on its own screen to within 2 pixels.
        const QPoint offCentre =
            wizard.form1().frameGeometry().center() - wizard.form1().screen()->geometry().center();
        QVERIFY(offCentre.manhattanLength() <= 2);
        QVERIFY(wizard.form1().Text1().text().isEmpty());
        QVERIFY(wizard.form1().Text2().text().isEmpty());
        // created(2) stays false: the table page was never made.
        QVERIFY(!wizard.created(2));
        QVERIFY(fixture->messages.shown.isEmpty());
        QVERIFY(fixture->opened.isEmpty());
    }

    void stepsRunInOrderAndTheHomePageOpensOnlyOnSeven_data() {
        // Each row is named by the number its draw becomes. 0.05999 is named 6 and 0.06 is named
        // 7, and only 7 opens the home page.
        QTest::addColumn<double>("draw");
        QTest::addColumn<bool>("opens");
        QTest::newRow("7") << 0.06 << true;
        QTest::newRow("6") << 0.05999 << false;
        QTest::newRow("8") << 0.07 << false;
        QTest::newRow("1") << 0.0 << false;
        QTest::newRow("100") << 0.999 << false;
    }
    void stepsRunInOrderAndTheHomePageOpensOnlyOnSeven() {
        QFETCH(double, draw);
        QFETCH(bool, opens);
        remember(fixture->databasePath, QStringLiteral("secret"));
        auto& wizard = fixture->wizard();
        QStringList order;
        // Each service notes its call in `order`. The last one also notes whether the table page
        // is already visible when it runs, and it returns false.
        const tw::shell::StartUpServices services{
            [&] {
                order << QStringLiteral("draw");
                return draw;
            },
            [&](const QUrl& url) {
                order << QStringLiteral("open ") + url.toString();
                fixture->opened << url;
            },
            [&] { order << QStringLiteral("splash"); },
            [&] {
                // The automatic step to the table page has happened before the check.
                order << (wizard.form2().isVisible() ? QStringLiteral("check after table page")
                                                     : QStringLiteral("check"));
                return false;
            }};
        wizard.form1().Form_Load(services);

        // The expected order is the draw, then the home page only when seven is drawn, then the
        // splash, then the check after the table page has been shown.
        QStringList expected{QStringLiteral("draw")};
        if (opens)
            expected << QStringLiteral("open https://www.corvatek.example/");
        expected << QStringLiteral("splash") << QStringLiteral("check after table page");
        QCOMPARE(order, expected);
        // In every row exactly one message is shown, the one named accessMissingMessage.
        QCOMPARE(fixture->messages.shown,
                 QStringList{QLatin1String(tw::shell::accessMissingMessage)});
    }

    void rememberedDatabaseGoesStraightToTheTablePage() {
        remember(fixture->databasePath, QStringLiteral("secret"));
        auto& wizard = fixture->wizard();
        wizard.form1().Form_Load(fixture->quietStartUp());
        QVERIFY(wizard.form2().isVisible());
        QVERIFY(!wizard.form1().isVisible());
        // List1 holds four entries, with the first one selected.
        QCOMPARE(wizard.form2().List1().count(), 4);
        QCOMPARE(wizard.form2().List1().currentRow(), 0);
        QCOMPARE(wizard.form1().Text2().text(), QStringLiteral("secret"));
        // The remembered password reaches both the password box and the wizard's location.
        QCOMPARE(wizard.location().password, QStringLiteral("secret"));
        QVERIFY(fixture->messages.shown.isEmpty());
        QVERIFY(fixture->reporter.reports.empty());

        // Closing the hidden database page's partner ends everything.
        wizard.form2().close();
        QCOMPARE(fixture->quitCalls, 1);
        QVERIFY(wizard.ending());
    }

    // A file opened from the file manager replaces the remembered one, is remembered in its
    // place, and the wizard waits on the database page even though both files exist.
    void anOpenedFileFillsTheDatabasePageAndStaysThere() {
        const QString other = fixture->dir.filePath(QStringLiteral("other.db"));
        // The copy means both files exist and open, yet the file passed in must still be the one
        // used.
        QVERIFY(QFile::copy(fixture->databasePath, other));
        remember(fixture->databasePath, QStringLiteral("secret"));
        auto& wizard = fixture->wizard();
        tw::shell::StartUpServices services = fixture->quietStartUp();
        // databaseToOpen carries the file handed to the wizard at start.
        services.databaseToOpen = other;
        wizard.form1().Form_Load(services);
        QVERIFY(wizard.form1().isVisible());
        QVERIFY(!wizard.created(2));
        QCOMPARE(wizard.form1().Text1().text(), other);
        // The opened path is written to settings in place of the remembered one. The remembered
        // password stays in the password box.
        QCOMPARE(fixture->stored(tw::shell::Settings::database), other);
        QCOMPARE(wizard.form1().Text2().text(), QStringLiteral("secret"));
        QVERIFY(fixture->messages.shown.isEmpty());
        QVERIFY(fixture->reporter.reports.empty());
    }

    void rememberedDatabaseThatIsGoneStaysQuiet() {
        const QString gone = fixture->dir.filePath(QStringLiteral("gone.db"));
        // A missing file with no password: the page shows the path, with no message and no report.
        remember(gone, QString());
        auto& wizard = fixture->wizard();
        wizard.form1().Form_Load(fixture->quietStartUp());
        QVERIFY(wizard.form1().isVisible());
        QCOMPARE(wizard.form1().Text1().text(), gone);
        QVERIFY(!wizard.created(2));
        QVERIFY(fixture->messages.shown.isEmpty());
        QVERIFY(fixture->reporter.reports.empty());
    }

    void aFileThatIsNotADatabaseIsSaidOnceAndThePageStays() {
        const QString text = fixture->dir.filePath(QStringLiteral("notes.mdb"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Plain text under an .mdb name, so the file is tried as a database.
        file.write("not a database at all, just some words of text");
        file.close();
        remember(text, QString());
        auto& wizard = fixture->wizard();
        wizard.form1().Form_Load(fixture->quietStartUp());
        QVERIFY(wizard.form1().isVisible());
        QCOMPARE(fixture->messages.shown.size(), 1);
        // Exactly one message is shown, and it carries the "(Error Number = " part. The reporter
        // gets nothing.
        QVERIFY(fixture->messages.shown.first().contains(QStringLiteral("(Error Number = ")));
        QVERIFY(fixture->reporter.reports.empty());
    }

    void textBoxesSelectAllOnFocus() {
        auto& wizard = fixture->wizard();
        wizard.form1().Form_Load(fixture->quietStartUp());
        // The page must be the active window for the focus changes below to reach the boxes.
        QApplication::setActiveWindow(&wizard.form1());
        auto& text1 = wizard.form1().Text1();
        auto& text2 = wizard.form1().Text2();
        text1.setText(QStringLiteral("/some/path.mdb"));
        text2.setText(QStringLiteral("pw"));
        // Focus goes to text2 first, so that text1 then gains focus from elsewhere and selects all
        // its text. A mouse click into text2 must select its text too.
        text2.setFocus(Qt::TabFocusReason);
        text1.setFocus(Qt::TabFocusReason);
        QCOMPARE(text1.selectedText(), QStringLiteral("/some/path.mdb"));
        QTest::mouseClick(&text2, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(text2.selectedText(), QStringLiteral("pw"));
    }
};

TARROWIND_TEST_MAIN(StartUpTest)
#include "test_startup.moc"

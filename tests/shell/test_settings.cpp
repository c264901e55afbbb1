/*
 * Tests that the wizard's stored settings follow the database page. Keys that are absent read back
 * as the caller's default. Every keystroke in the path and password boxes is written at once, and
 * the browse dialog and the sample button store the path as well. Each test builds its own
 * WizardFixture, so stored values never carry from one test to the next.
 */
#include "PagesFixture.h"
#include "TestMain.h"

#include "pages/Form1.h"

#include <QLineEdit>
#include <QStyle>

using namespace testing;
using tw::shell::Settings;

class SettingsTest : public QObject {
    Q_OBJECT
  private slots:
    void absentValuesReadAsTheirDefault() {
        WizardFixture fixture;
        QCOMPARE(fixture.settings.read(QLatin1String(Settings::showAgain), QStringLiteral("0")),
                 QStringLiteral("0"));
        QCOMPARE(fixture.settings.read(QLatin1String(Settings::database), QString()), QString());
    }

    void everyKeystrokeIsStoredAtOnce() {
        WizardFixture fixture;
        auto& form1 = fixture.wizard().form1();
        form1.Form_Load(fixture.quietStartUp());
        const QString typed = QStringLiteral("/d/a b.mdb");
        for (int i = 0; i < typed.size(); ++i) {
            QTest::keyClick(&form1.Text1(), typed.at(i).toLatin1());
            // After each key the stored path must equal the typed prefix, for example "/d/a" after
            // the fourth key. Nothing waits for the box to lose focus.
            QCOMPARE(fixture.stored(Settings::database), typed.left(i + 1));
        }
        QTest::keyClicks(&form1.Text2(), QStringLiteral("pw"));
        QCOMPARE(fixture.stored(Settings::password), QStringLiteral("pw"));
        QTest::keyClick(&form1.Text2(), Qt::Key_Backspace);
        QCOMPARE(fixture.stored(Settings::password), QStringLiteral("p"));
        QTest::keyClick(&form1.Text2(), Qt::Key_Backspace);
        // Deleting the last character still leaves the Password key in the INI file, now holding
        // an empty value.
        QSettings reader(fixture.settingsPath, QSettings::IniFormat);
        QVERIFY(reader.contains(QStringLiteral("Tarrowind/Password")));
        QCOMPARE(fixture.stored(Settings::password), QString());
        QCOMPARE(form1.Text2().echoMode(), QLineEdit::Password);
        // The box shows typed characters masked, and the style's password character must be '*'.
        QCOMPARE(form1.Text2().style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                  &form1.Text2()),
                 int('*'));
    }

    void theBrowseDialogAndTheSampleButtonAreRememberedToo() {
        WizardFixture fixture;
        auto& form1 = fixture.wizard().form1();
        form1.Form_Load(fixture.quietStartUp());
        fixture.dialog.answer = QStringLiteral("/chosen/one.accdb");
        // The fixture's dialog answers with the chosen path, which PushButton5 stores. PushButton1
        // then replaces it with the Samples path under the fixture's folder.
        click(form1, "PushButton5");
        QCOMPARE(fixture.stored(Settings::database), QStringLiteral("/chosen/one.accdb"));
        click(form1, "PushButton1");
        QCOMPARE(fixture.stored(Settings::database),
                 fixture.dir.path() + QStringLiteral("/Samples/sample.mdb"));
    }
};

TARROWIND_TEST_MAIN(SettingsTest)
#include "test_settings.moc"

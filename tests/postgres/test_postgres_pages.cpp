// The wizard's pages on a server address: no file check, the password from the box, the
// address remembered without its password, the table list, the preview and the split.
#include "PagesFixture.h"
#include "PgFixture.h"
#include "TestMain.h"
#include "TestNeeds.h"
#include "pages/DataGrid.h"
#include "pages/Form1.h"
#include "pages/Form2.h"
#include "pages/Form3.h"
#include "split/SplitRun.h"

#include <QLineEdit>
#include <QListWidget>

using testing::WizardFixture;

namespace {

// Runs the wizard's pages against a throwaway server database, driving the first form's address
// and password boxes and its buttons the way a user would. Each test builds a fresh WizardFixture,
// loads the first form, then reads the fixture's captured messages, stored settings and reporter.
// Two tables are seeded once: contacts with 3000 rows in public, and q1 in a separate schema.
// Together the tests cover which password is used, what gets remembered, how a failed login is
// reported, and that the third page sees the whole table.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// Reads the visible texts of a list widget in row order, so a whole list can be compared in one
// QCOMPARE.
QStringList entries(const QListWidget& list) {
    QStringList texts;
    for (int row = 0; row < list.count(); ++row)
        texts << list.item(row)->text();
    return texts;
}

} // namespace

class PostgresPagesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<pgtest::TestDatabase> database_;

  private slots:
    // Skips the whole class when no server is available, and clears any client environment
    // variables so only the given address and password are used.
    void initTestCase() {
        TARROWIND_REQUIRE_NEEDS();
        pgtest::clearClientEnvironment();
        database_ = std::make_unique<pgtest::TestDatabase>("pages");
        pgtest::Session session(database_->name());
        // 3000 rows is enough to make the grid load in windows rather than all at once; sales.q1
        // checks how a table outside public is named.
        session.exec(s("CREATE TABLE contacts(id int PRIMARY KEY, name text);"
                       "INSERT INTO contacts SELECT g, 'Ann Lee ' || g FROM "
                       "generate_series(1, 3000) g;"
                       "CREATE SCHEMA sales; CREATE TABLE sales.q1(v text)"));
    }
    // Dropping the fixture removes the test database.
    void cleanupTestCase() { database_.reset(); }

    void aRememberedAddressOpensAtStartWithTheBoxPassword() {
        WizardFixture fixture;
        fixture.settings.write(QLatin1String(tw::shell::Settings::database), database_->address());
        fixture.settings.write(QLatin1String(tw::shell::Settings::password),
                               pgtest::serverPassword());
        auto& wizard = fixture.wizard();
        wizard.form1().Form_Load(fixture.quietStartUp());
        QVERIFY2(fixture.messages.shown.empty(),
                 qPrintable(fixture.messages.shown.empty() ? QString()
                                                           : fixture.messages.shown.front()));
        QVERIFY(wizard.created(2) && wizard.form2().isVisible());
        // A table in public is listed bare, while one in another schema carries its schema prefix.
        QCOMPARE(entries(*testing::child<QListWidget>(wizard.form2(), "List1")),
                 (QStringList{s("contacts"), s("sales.q1")}));
    }

    void theAddressIsRememberedWithoutItsPassword() {
        WizardFixture fixture;
        auto& wizard = fixture.wizard();
        wizard.form1().Form_Load(fixture.quietStartUp());
        QString address = database_->address();
        address.replace(s("tarrowind@"), s("tarrowind:%1@").arg(pgtest::serverPassword()));
        wizard.form1().Text1().setText(address);
        // The setting is already written once the box changes, and it equals the fixture's
        // address, which holds no password.
        QVERIFY(!fixture.stored(tw::shell::Settings::database).contains(pgtest::serverPassword()));
        QCOMPARE(fixture.stored(tw::shell::Settings::database), database_->address());
        // Text2 is left empty, so the login can only succeed with the password taken from the
        // address.
        testing::click(wizard.form1(), "PushButton3"); // the address's own password logs in
        QVERIFY(fixture.messages.shown.empty());
        QVERIFY(wizard.form2().isVisible());
    }

    void aWrongPasswordIsShownWithItsNumber() {
        WizardFixture fixture;
        auto& wizard = fixture.wizard();
        wizard.form1().Form_Load(fixture.quietStartUp());
        wizard.form1().Text1().setText(database_->address());
        // The server address itself carries no password here, so only this wrong one from the box
        // is tried.
        testing::child<QLineEdit>(wizard.form1(), "Text2")->setText(s("wrong-one"));
        testing::click(wizard.form1(), "PushButton3");
        QCOMPARE(fixture.messages.shown.size(), 1);
        QVERIFY2(fixture.messages.shown.front().contains(s("(Error Number = 3031)")),
                 qPrintable(fixture.messages.shown.front()));
        // The error message names the failure number but never repeats the rejected password.
        QVERIFY(!fixture.messages.shown.front().contains(s("wrong-one")));
        QVERIFY(!wizard.created(2) || !wizard.form2().isVisible());
    }

    void theFieldPagePreviewsTheServerTable() {
        WizardFixture fixture;
        auto& wizard = fixture.wizard();
        wizard.form1().Form_Load(fixture.quietStartUp());
        wizard.form1().Text1().setText(database_->address());
        testing::child<QLineEdit>(wizard.form1(), "Text2")->setText(pgtest::serverPassword());
        testing::click(wizard.form1(), "PushButton3");
        auto& tables = *testing::child<QListWidget>(wizard.form2(), "List1");
        // Row 0 is contacts, following the list order checked earlier.
        tables.setCurrentRow(0);
        testing::click(wizard.form2(), "PushButton3");
        auto& form3 = wizard.form3();
        QVERIFY2(fixture.reporter.reports.empty(),
                 qPrintable(fixture.reporter.lines().join(QLatin1Char('\n'))));
        QCOMPARE(entries(form3.List1()), (QStringList{s("id"), s("name")}));
        // The model reports all 3000 rows even though the grid fetches them in windows.
        QCOMPARE(form3.DataGrid1().model()->rowCount(), 3000);
        // The name column is index 1, and g ran from 1 to 3000, so the last row, 2999, should read
        // Ann Lee 3000.
        QCOMPARE(form3.DataGrid1().model()->index(2999, 1).data().toString(), s("Ann Lee 3000"));
    }
};

TARROWIND_TEST_MAIN(PostgresPagesTest)
#include "test_postgres_pages.moc"

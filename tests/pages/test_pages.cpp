/*
 * Walks the wizard's four pages through a WizardFixture under Qt Test. The tests click buttons by
 * object name and check page visibility, list contents, the wizard's globals, the messages shown
 * and the reports recorded. init builds a fresh fixture before each slot and cleanup drops it
 * after, so no state carries from one test to the next. toTablePage and toFieldPage follow the
 * order the wizard needs: Form_Load, a browse with a canned dialog answer, Next, then a chosen
 * table and Next. Small helpers read or pick list entries by exact text, and the last tests call
 * RemoveDuplicates and UniqueValues directly.
 */
#include "PagesFixture.h"
#include "TestMain.h"

#include "pages/DataGrid.h"
#include "pages/DelDupes.h"
#include "pages/Form1.h"
#include "pages/Form2.h"
#include "pages/Form3.h"
#include "pages/Form4.h"
#include "pages/ListBox.h"
#include "pages/ProgressBar.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

using namespace testing;
using tw::pages::Form3;

namespace {

// Reads every item's text in row order, so a whole list can be checked with one QCOMPARE against
// texts({...}).
QStringList entries(const QListWidget& list) {
    QStringList texts;
    for (int row = 0; row < list.count(); ++row)
        texts << list.item(row)->text();
    return texts;
}

// Finds a list by object name and hands back a reference, so the name must belong to a QListWidget
// under the page.
QListWidget& list(QWidget& page, const char* name) {
    return *child<QListWidget>(page, name);
}

// Used mostly for the wizard's buttons, which are found only by their object names.
bool enabled(QWidget& page, const char* name) {
    return child<QWidget>(page, name)->isEnabled();
}

// Only an exact, case-sensitive match counts. A missing entry fails the test through QVERIFY,
// which returns only from this helper.
void selectEntry(QListWidget& list, const QString& text) {
    const auto found = list.findItems(text, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    list.setCurrentItem(found.first());
}

// Sends a single click before the double click at the same point, matching the order of events a
// real double click produces.
void doubleClick(QListWidget& list, const QString& text) {
    const auto found = list.findItems(text, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    // visualItemRect is in viewport coordinates, which is why both mouse events go to viewport()
    // rather than to the list.
    const QPoint at = list.visualItemRect(found.first()).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
}

// Whether the file dialog would list the name under the filter entry: Qt matches the patterns in
// the entry's last brackets as wildcards.
bool filterMatches(const QString& entry, const char* name) {
    // Worked case: for "Databases (*.mdb *.accdb)", mid after the last '(' gives "*.mdb *.accdb)".
    // chopped(1) then drops the ')' and split gives "*.mdb" and "*.accdb". The entry must
    // therefore end with its closing bracket.
    const qsizetype open = entry.lastIndexOf(QLatin1Char('('));
    const QStringList patterns = entry.mid(open + 1).chopped(1).split(QLatin1Char(' '));
    // wildcardToRegularExpression anchors the pattern at both ends, so "*.mdb" matches "old.mdb"
    // but not "old.mdb.bak". The match is case-sensitive, so a name in another case matches only
    // if the filter lists that case as its own pattern.
    for (const QString& pattern : patterns)
        if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
                .match(QLatin1String(name))
                .hasMatch())
            return true;
    return false;
}

} // namespace

// QtTest runs each private slot as a test and calls init and cleanup around every one of them.
class PagesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WizardFixture> fixture;

    // Start-up with nothing remembered, then the database named by the browse dialog.
    tw::pages::Wizard& toTablePage() {
        auto& wizard = fixture->wizard();
        wizard.form1().Form_Load(fixture->quietStartUp());
        // The canned answer has to be set before PushButton5 opens the browse dialog; otherwise
        // the path box stays as it was.
        fixture->dialog.answer = fixture->databasePath;
        click(wizard.form1(), "PushButton5");
        // Next opens the database named in Text1 and brings up the table page.
        click(wizard.form1(), "PushButton3");
        return wizard;
    }

    // A table must be current before Next; without one the page shows a message and stays, as
    // nextWithoutATableSaysSoAndStays checks.
    void toFieldPage(tw::pages::Wizard& wizard, const QString& table) {
        selectEntry(list(wizard.form2(), "List1"), table);
        click(wizard.form2(), "PushButton3");
    }

  private slots:
    // A new fixture per test gives each slot its own database copy, recorded messages and reports.
    void init() { fixture = std::make_unique<WizardFixture>(); }
    void cleanup() { fixture.reset(); }

    void theWholeRoadReachesTheOptionsPage() {
        auto& wizard = fixture->wizard();
        wizard.form1().Form_Load(fixture->quietStartUp());
        QVERIFY(wizard.form1().isVisible());
        // The table page is not created until the first Next.
        QVERIFY(!wizard.created(2));

        fixture->dialog.answer = fixture->databasePath;
        click(wizard.form1(), "PushButton5");
        // The fixture's dialog keeps the last request, so the title and filters the page asked for
        // can be checked after the click.
        QCOMPARE(fixture->dialog.lastRequest.title, QStringLiteral("Select Access Database"));
        QCOMPARE(wizard.form1().Text1().text(), fixture->databasePath);
        click(wizard.form1(), "PushButton3");
        QVERIFY(wizard.form2().isVisible());
        QVERIFY(!wizard.form1().isVisible());
        auto& tables = list(wizard.form2(), "List1");
        // The first table arrives current (row 0), which is what lets the next click on Next go
        // ahead without a selection step.
        QCOMPARE(entries(tables), texts({"Contacts", "Orders", "Single", "a]b"}));
        QCOMPARE(tables.currentRow(), 0);

        click(wizard.form2(), "PushButton3");
        auto& form3 = wizard.form3();
        QVERIFY(form3.isVisible());
        QVERIFY(!wizard.form2().isVisible());
        // Next on the table page stores the table in the globals and fills both the field list and
        // the preview grid: 2 rows by 2 columns for Contacts.
        QCOMPARE(wizard.globals().SelectedTable, QStringLiteral("Contacts"));
        QCOMPARE(entries(form3.List1()), texts({"Name", "City"}));
        QCOMPARE(form3.DataGrid1().model()->rowCount(), 2);
        QCOMPARE(form3.DataGrid1().model()->columnCount(), 2);
        // With nothing chosen, ">" (PushButton5) is enabled while "<" (PushButton7) and Next
        // (PushButton3) are not.
        QVERIFY(enabled(form3, "PushButton5"));
        QVERIFY(!enabled(form3, "PushButton7"));
        QVERIFY(!enabled(form3, "PushButton3"));
        QCOMPARE(wizard.form2().MousePointer(), int(tw::pages::defaultPointer));

        selectEntry(form3.List1(), QStringLiteral("City"));
        click(form3, "PushButton5");
        QCOMPARE(entries(form3.List2()), texts({"City"}));
        QVERIFY(enabled(form3, "PushButton3"));
        click(form3, "PushButton3");
        // FieldList holds the chosen field's name in backticks.
        QCOMPARE(wizard.globals().FieldList, QStringLiteral("`City`"));

        auto& form4 = wizard.form4();
        QVERIFY(form4.isVisible());
        QVERIFY(!form3.isVisible());
        // The options page opens with Option1 checked, an empty Text1, SPLITCOLUMN as the label,
        // Finish as the caption and an empty progress bar.
        QVERIFY(child<QRadioButton>(form4, "Option1")->isChecked());
        QCOMPARE(child<QLineEdit>(form4, "Text1")->text(), QString());
        QCOMPARE(child<QLineEdit>(form4, "Text2")->text(), QStringLiteral("SPLITCOLUMN"));
        QCOMPARE(form4.finishCaption(), QStringLiteral("Finish"));
        QCOMPARE(form4.ProgressBar1().text(), QStringLiteral("Progress Bar"));
        QCOMPARE(form4.ProgressBar1().value(), 0);

        // Option4 paired with text typed in Text1 becomes Separator::Other with that text. The
        // fixture records one finished entry per Finish.
        child<QRadioButton>(form4, "Option4")->setChecked(true);
        QTest::keyClicks(child<QLineEdit>(form4, "Text1"), QStringLiteral(";"));
        click(form4, "PushButton4");
        QCOMPARE(fixture->finished.size(), std::size_t(1));
        const auto chosen = fixture->finished.front().choices;
        QCOMPARE(chosen.separator, tw::split::Separator::Other);
        QCOMPARE(chosen.otherText, QStringLiteral(";"));
        QCOMPARE(chosen.label, QStringLiteral("SPLITCOLUMN"));
        QVERIFY(fixture->messages.shown.isEmpty());
        QVERIFY(fixture->reporter.reports.empty());
    }

    void goingBackKeepsChoicesAndTheChosenFieldSurvivesAnotherTable() {
        auto& wizard = toTablePage();
        toFieldPage(wizard, QStringLiteral("Contacts"));
        auto& form3 = wizard.form3();
        // A double click moves the field across, like selecting it and clicking ">".
        doubleClick(form3.List1(), QStringLiteral("City"));
        QCOMPARE(entries(form3.List2()), texts({"City"}));
        click(form3, "PushButton3");
        auto& form4 = wizard.form4();
        child<QRadioButton>(form4, "Option3")->setChecked(true);
        child<QLineEdit>(form4, "Text2")->setText(QStringLiteral("PART"));

        click(form4, "PushButton2"); // back to the table page, not the field page
        QVERIFY(wizard.form2().isVisible());
        QVERIFY(!form4.isVisible() && !form3.isVisible());
        QCOMPARE(list(wizard.form2(), "List1").currentItem()->text(), QStringLiteral("Contacts"));

        // The same table again: the chosen field stays chosen and is not offered twice.
        click(wizard.form2(), "PushButton3");
        // Coming back to the same table leaves out the field that is already in List2.
        QCOMPARE(entries(form3.List1()), texts({"Name"}));
        QCOMPARE(entries(form3.List2()), texts({"City"}));
        QVERIFY(enabled(form3, "PushButton7") && enabled(form3, "PushButton3"));

        // Another table: the earlier field goes on unchanged; "<" moves it into the new list.
        click(form3, "PushButton2");
        toFieldPage(wizard, QStringLiteral("Orders"));
        // Orders has no City, yet List2 keeps it from the other table.
        QCOMPARE(entries(form3.List1()), texts({"Id", "Order Date"}));
        QCOMPARE(entries(form3.List2()), texts({"City"}));
        click(form3, "PushButton3");
        QCOMPARE(wizard.globals().FieldList, QStringLiteral("`City`"));
        // Option3 stands for CommaSpace, and both it and the edited label survive the trip back
        // through the table page.
        QVERIFY(child<QRadioButton>(form4, "Option3")->isChecked());
        QCOMPARE(form4.choices().separator, tw::split::Separator::CommaSpace);
        QCOMPARE(form4.choices().label, QStringLiteral("PART"));

        click(form4, "PushButton2");
        toFieldPage(wizard, QStringLiteral("Orders"));
        click(form3, "PushButton7"); // nothing selected right after arriving
        QCOMPARE(fixture->messages.shown, texts({"Please select a field first."}));
        // A double click in List2 moves the field back to the end of List1. With List2 empty, "<"
        // and Next are disabled again.
        doubleClick(form3.List2(), QStringLiteral("City"));
        QCOMPARE(entries(form3.List1()), texts({"Id", "Order Date", "City"}));
        QVERIFY(form3.List2().count() == 0);
        QVERIFY(!enabled(form3, "PushButton7") && !enabled(form3, "PushButton3"));
        selectEntry(form3.List1(), QStringLiteral("Order Date"));
        click(form3, "PushButton5");
        click(form3, "PushButton3");
        // Choosing another field replaces FieldList rather than adding to it.
        QCOMPARE(wizard.globals().FieldList, QStringLiteral("`Order Date`"));

        click(form4, "PushButton2");
        // Back from the table page returns to the database page with the path still filled in.
        click(wizard.form2(), "PushButton2");
        QVERIFY(wizard.form1().isVisible() && !wizard.form2().isVisible());
        QCOMPARE(wizard.form1().Text1().text(), fixture->databasePath);
        QVERIFY(fixture->reporter.reports.empty());
    }

    void fieldPageAnswersWrongMovesWithMessages() {
        auto& wizard = toTablePage();
        toFieldPage(wizard, QStringLiteral("Contacts"));
        auto& form3 = wizard.form3();
        auto& shown = fixture->messages.shown;

        // After a move neither list keeps a selection, so a second ">" has nothing to act on.
        selectEntry(form3.List1(), QStringLiteral("Name"));
        click(form3, "PushButton5");
        QCOMPARE(entries(form3.List1()), texts({"City"}));
        QCOMPARE(form3.List1().selectedItems().size(), 0); // neither list has a selection now
        QCOMPARE(form3.List2().selectedItems().size(), 0);

        click(form3, "PushButton5"); // no selection comes before the one-field rule
        selectEntry(form3.List1(), QStringLiteral("City"));
        click(form3, "PushButton5");
        doubleClick(form3.List1(), QStringLiteral("City"));
        // Only one field may sit in List2 at a time: both the button and the double click give the
        // one-field message while Name is there.
        QCOMPARE(shown,
                 texts({Form3::selectFirstMessage, Form3::onlyOneMessage, Form3::onlyOneMessage}));
        QCOMPARE(entries(form3.List1()), texts({"City"}));
        QCOMPARE(entries(form3.List2()), texts({"Name"}));

        // The only field of a table already chosen: the list ends empty while ">" is enabled.
        selectEntry(form3.List2(), QStringLiteral("Name"));
        click(form3, "PushButton7");
        selectEntry(form3.List1(), QStringLiteral("City"));
        click(form3, "PushButton5");
        click(form3, "PushButton2");
        toFieldPage(wizard, QStringLiteral("Single"));
        // Single's only field is already chosen, so its list ends empty.
        QCOMPARE(form3.List1().count(), 0);
        QVERIFY(enabled(form3, "PushButton5"));
        shown.clear();
        // With the list empty, ">" gives the select-first message rather than the one-field
        // message.
        click(form3, "PushButton5");
        QCOMPARE(shown, texts({Form3::selectFirstMessage}));
        QVERIFY(fixture->reporter.reports.empty());
    }

    // Coming back to the table whose field is chosen: only the removal of the selected entry
    // itself takes the selection away.
    void removingTheChosenFieldKeepsAnotherEntrysSelection() {
        auto& wizard = toTablePage();
        toFieldPage(wizard, QStringLiteral("Contacts"));
        auto& form3 = wizard.form3();
        auto& shown = fixture->messages.shown;
        doubleClick(form3.List1(), QStringLiteral("City")); // the second field
        click(form3, "PushButton2");
        toFieldPage(wizard, QStringLiteral("Contacts"));
        QCOMPARE(entries(form3.List1()), texts({"Name"}));
        // Name, now the first remaining entry, arrives selected, so ">" reaches the one-field rule
        // instead of the select-first one.
        QCOMPARE(tw::pages::selectedRow(form3.List1()), 0);
        click(form3, "PushButton5");
        QCOMPARE(shown, texts({Form3::onlyOneMessage}));

        // The chosen field is the first one, which arrives selected: no selection is left.
        doubleClick(form3.List2(), QStringLiteral("City"));
        doubleClick(form3.List1(), QStringLiteral("Name"));
        click(form3, "PushButton2");
        toFieldPage(wizard, QStringLiteral("Contacts"));
        QCOMPARE(entries(form3.List1()), texts({"City"}));
        // -1 means no row is selected.
        QCOMPARE(tw::pages::selectedRow(form3.List1()), -1);
        shown.clear();
        click(form3, "PushButton5");
        QCOMPARE(shown, texts({Form3::selectFirstMessage}));

        // Entries before and after the selected one.
        QListWidget target;
        QListWidget reference;
        target.addItems(texts({"a", "b", "c", "d"}));
        reference.addItems(texts({"a", "d"}));
        // Trace: target a b c d with row 2 ("c") selected. Removing "a" shifts "c" to row 1, and
        // removing "d" after it leaves the selection on "c" at row 1. The third argument here
        // always returns true.
        tw::pages::selectRow(target, 2);
        tw::pages::RemoveDuplicates(target, reference, [] { return true; });
        QCOMPARE(entries(target), texts({"b", "c"}));
        QCOMPARE(tw::pages::selectedRow(target), 1);
        QVERIFY(fixture->reporter.reports.empty());
    }

    void tableWithAClosingBracketPreviews() {
        auto& wizard = toTablePage();
        // A table name holding ']' is previewed without any report.
        toFieldPage(wizard, QStringLiteral("a]b"));
        QVERIFY(fixture->reporter.reports.empty());
        QCOMPARE(wizard.globals().SelectedTable, QStringLiteral("a]b"));
        QCOMPARE(entries(wizard.form3().List1()), texts({"x"}));
        QCOMPARE(wizard.form3().DataGrid1().model()->rowCount(), 2);
    }

    // A preview only reads, so a file marked read-only can still be looked at.
    void aReadOnlyDatabasePreviews() {
        // The database file is made readable by everyone and writable by no one.
        QFile::setPermissions(fixture->databasePath,
                              QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        auto& wizard = toTablePage();
        toFieldPage(wizard, QStringLiteral("Contacts"));
        QVERIFY(fixture->reporter.reports.empty());
        QVERIFY(fixture->messages.shown.isEmpty());
        QCOMPARE(wizard.form3().DataGrid1().model()->rowCount(), 2);
    }

    void failingStepsAreReportedOnceEachAndTheActionGoesOn() {
        auto& wizard = toTablePage();
        ::fixture::runSql(fixture->databasePath, QStringLiteral("DROP TABLE Orders"));
        toFieldPage(wizard, QStringLiteral("Orders"));

        // The query fails, then binding and listing its fields fail with it.
        const auto& reports = fixture->reporter.reports;
        // The steps are recorded in the order they failed, one report each.
        QCOMPARE(fixture->reporter.steps(), (std::vector<int>{124, 126, 128}));
        for (const auto& report : reports)
            QCOMPARE(report.procedurePath,
                     QStringLiteral("in Quillbay11/7/2013.Form2.PushButton3_Click "));
        QVERIFY(reports.front().description.contains(QStringLiteral("Orders")));
        // Despite the failures the wizard still moves to the field page: the field list is empty,
        // ">" is disabled and the pointer is restored.
        QVERIFY(wizard.form3().isVisible());
        QVERIFY(!wizard.form2().isVisible());
        QCOMPARE(wizard.form3().List1().count(), 0);
        QVERIFY(!enabled(wizard.form3(), "PushButton5"));
        QCOMPARE(wizard.form2().MousePointer(), int(tw::pages::defaultPointer));
    }

    void theFieldPageCannotBeLeftWhileItIsStillFilled() {
        auto& wizard = toTablePage();
        toFieldPage(wizard, QStringLiteral("Contacts"));
        auto& form3 = wizard.form3();
        // The first Back makes the second visit to the field page start from the table page.
        click(form3, "PushButton2");
        // A click on "< Back" that arrives while the fields are being listed is refused.
        QMetaObject::invokeMethod(
            &form3, [&form3] { click(form3, "PushButton2"); }, Qt::QueuedConnection);
        click(wizard.form2(), "PushButton3");
        // The field page is still showing, so the queued Back was refused.
        QVERIFY(form3.isVisible());
        QVERIFY(!wizard.form2().isVisible());
        // Once listing is over, Back works again.
        click(form3, "PushButton2");
        QVERIFY(wizard.form2().isVisible() && !form3.isVisible());
    }

    void nextWithoutATableSaysSoAndStays() {
        auto& wizard = toTablePage();
        // With no table current, Next shows a message, stays on the page and never creates the
        // field page.
        list(wizard.form2(), "List1").clearSelection();
        click(wizard.form2(), "PushButton3");
        QCOMPARE(fixture->messages.shown, texts({"Please select a table"}));
        QVERIFY(wizard.form2().isVisible());
        QVERIFY(!wizard.created(3));
    }

    void databasePageBrowseAndSample() {
        auto& wizard = fixture->wizard();
        wizard.form1().Form_Load(fixture->quietStartUp());
        auto& text1 = wizard.form1().Text1();
        text1.setText(QStringLiteral("/keep/this.mdb"));
        wizard.form1().Text2().setText(QStringLiteral("pw"));
        // An empty answer counts as a cancel and leaves the typed path alone.
        fixture->dialog.answer.clear(); // cancelled
        click(wizard.form1(), "PushButton5");
        QCOMPARE(text1.text(), QStringLiteral("/keep/this.mdb"));
        // Five filter entries are requested. The checks below fix which names the first three
        // accept, including names in other cases.
        QCOMPARE(fixture->dialog.lastRequest.filters.size(), 5);
        QVERIFY(filterMatches(fixture->dialog.lastRequest.filters[0], "Shop.ACCDB"));
        QVERIFY(filterMatches(fixture->dialog.lastRequest.filters[0], "shop.sqlitedb"));
        QVERIFY(!filterMatches(fixture->dialog.lastRequest.filters[0], "shop.sqlite"));
        QVERIFY(filterMatches(fixture->dialog.lastRequest.filters[1], "OLD.Mdb"));
        QVERIFY(!filterMatches(fixture->dialog.lastRequest.filters[1], "old.accdb"));
        QVERIFY(filterMatches(fixture->dialog.lastRequest.filters[2], "new.AccDb"));

        // PushButton1 puts the sample path under the fixture folder's Samples into Text1 and
        // leaves the password in Text2 untouched.
        click(wizard.form1(), "PushButton1");
        QCOMPARE(text1.text(), fixture->dir.path() + QStringLiteral("/Samples/sample.mdb"));
        QCOMPARE(wizard.form1().Text2().text(), QStringLiteral("pw"));
        QVERIFY(wizard.form1().isVisible());

        // A file that is not there: Next does nothing visible.
        click(wizard.form1(), "PushButton3");
        QVERIFY(wizard.form1().isVisible());
        QVERIFY(fixture->messages.shown.isEmpty() && fixture->reporter.reports.empty());
    }

    // The sample the build ships is an Access file: the button names it and Next opens it.
    void theSampleOpensAsAnAccessFile() {
        // PushButton1 points at Samples/sample.mdb under the fixture folder, so the shipped file
        // is copied there first.
        const QString samples = fixture->dir.filePath(QStringLiteral("Samples"));
        QVERIFY(QDir().mkpath(samples));
        QVERIFY(QFile::copy(QStringLiteral(TARROWIND_PROGRAM_FOLDER "/Samples/sample.mdb"),
                            samples + QStringLiteral("/sample.mdb")));
        auto& wizard = fixture->wizard();
        wizard.form1().Form_Load(fixture->quietStartUp());
        click(wizard.form1(), "PushButton1");
        click(wizard.form1(), "PushButton3");
        // On failure QVERIFY2 prints every message shown, one per line.
        QVERIFY2(fixture->messages.shown.isEmpty(),
                 qPrintable(fixture->messages.shown.join(QLatin1Char('\n'))));
        QVERIFY(wizard.form2().isVisible());
        QCOMPARE(entries(list(wizard.form2(), "List1")), texts({"Contacts", "Suppliers"}));
        toFieldPage(wizard, QStringLiteral("Contacts"));
        QCOMPARE(entries(wizard.form3().List1()),
                 texts({"ContactID", "FullName", "Address", "Phone", "Email", "Tags", "Notes"}));
    }

    void closingAnyPageEndsTheProgramAndStopsARun() {
        auto& wizard = toTablePage();
        toFieldPage(wizard, QStringLiteral("Contacts"));
        // Starts true, so only a false returned by yield can pass the check below.
        bool yieldedAfterClose = true;
        auto& form4 = wizard.form4();
        // A run that sees its page closed stops at its next yield.
        form4.setRunning(true);
        // While running, Finish is disabled and the pointer is the hourglass.
        QVERIFY(!child<QWidget>(form4, "PushButton4")->isEnabled());
        QCOMPARE(form4.MousePointer(), int(tw::pages::hourglassPointer));
        // Closing a page other than the running one also ends the program, counted by quitCalls.
        wizard.form3().close();
        yieldedAfterClose = form4.yield();
        QVERIFY(!yieldedAfterClose);
        QCOMPARE(fixture->quitCalls, 1);
        QVERIFY(!wizard.form3().isVisible() && !wizard.form4().isVisible());
    }

    void theBarShowsItsTextOnlyWhenDrawnAndExitEndsTheProgram() {
        auto& form4 = fixture->wizard().form4();
        // The bar's text is built only when the bar asks for it.
        int built = 0;
        // The bar rounds the value: 42.6 becomes 43.
        form4.setProgressValue(42.6);
        form4.setProgressText([&built] {
            ++built;
            return QStringLiteral("UPDATE ...");
        });
        // The text function has not run yet; reading the bar's text below is what calls it.
        QCOMPARE(built, 0);
        QCOMPARE(form4.ProgressBar1().text(), QStringLiteral("UPDATE ..."));
        QCOMPARE(form4.ProgressBar1().value(), 43);
        // With the caption set to Exit, Finish quits the program and starts no split.
        form4.setFinishCaption(QStringLiteral("Exit"));
        form4.PushButton4_Click();
        QCOMPARE(fixture->quitCalls, 1);
        QVERIFY(fixture->finished.empty()); // "Exit" runs no split
    }

    void duplicatesAreRemovedOnceAndCaseMatters() {
        QListWidget target;
        QListWidget reference;
        // Every target entry equal to a reference entry goes, whether either list holds it once or
        // twice. "B" stays because the comparison is case-sensitive.
        target.addItems(texts({"a", "B", "b", "c", "b"}));
        reference.addItems(texts({"b", "b", "c"}));
        tw::pages::RemoveDuplicates(target, reference, [] { return true; });
        QCOMPARE(entries(target), texts({"a", "B"}));
        // The result matches keeping each value's last copy in place: 1 at index 2, 3 at index 3,
        // 2 at index 4.
        QCOMPARE(tw::pages::UniqueValues({1, 2, 1, 3, 2}), (QVariantList{1, 3, 2}));
    }
};

TARROWIND_TEST_MAIN(PagesTest)
#include "test_pages.moc"

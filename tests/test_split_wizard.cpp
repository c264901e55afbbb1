// "Finish" on the real split options page, with the split run plugged in as the wizard does.
#include "pages/DataGrid.h"
#include "pages/Form4.h"
#include "pages/ProgressBar.h"
#include "split/SplitRun.h"
#include "test_pages_support.h"

#include <QLineEdit>

using testing::WizardFixture;

namespace {

// Builds the wizard's services from the fixture: its settings, reporter, messages, dialog and
// folder, a quit callback that counts calls into `quits`, and a split callback that runs the real
// split against the fixture's reporter and messages. Both lambdas capture by reference, so the
// fixture and `quits` must outlive the wizard.
tw::pages::WizardServices withRealSplit(WizardFixture& fixture, int& quits) {
    return {fixture.settings,
            fixture.reporter,
            fixture.messages,
            fixture.dialog,
            fixture.dir.path(),
            [&quits] { ++quits; },
            [&fixture](const tw::split::SplitRequest& request, tw::split::SplitView& view) {
                return tw::split::runSplit(request, view, fixture.reporter, fixture.messages);
            }};
}

} // namespace

class SplitWizardTest : public QObject {
    Q_OBJECT
  private slots:
    // The first click on PushButton4 runs the split on the Name field of Contacts. It must end
    // with no reports or messages, the caption turned to "Exit", the window restored, the default
    // pointer, a 2 by 4 grid bound and PushButton2 enabled. The second click ends the wizard and
    // quits once.
    void finishSplitsShowsTheTableAndTurnsIntoExit() {
        WizardFixture fixture;
        int quits = 0;
        tw::pages::Wizard wizard(withRealSplit(fixture, quits));
        wizard.location() = {fixture.databasePath, QString()};
        wizard.globals().SelectedTable = QStringLiteral("Contacts");
        wizard.globals().FieldList = QStringLiteral("`Name`");
        auto& form4 = wizard.form4();
        form4.show();
        // Starting minimised lets the check below show that the run restored the window.
        form4.showMinimized();

        testing::click(form4, "PushButton4");
        QVERIFY(fixture.reporter.reports.empty());
        QVERIFY(fixture.messages.shown.isEmpty());
        QCOMPARE(form4.finishCaption(), QStringLiteral("Exit"));
        QCOMPARE(form4.ProgressBar1().value(), 0);
        // After the run, the bar is back at 0 and its text is the last UPDATE executed, here for
        // rowid 2 with the name cut into two new columns.
        QCOMPARE(form4.ProgressBar1().text(),
                 QStringLiteral("UPDATE `Contacts` SET `SPLITCOLUMN1`='Bo', `SPLITCOLUMN2`='Ek' "
                                "WHERE rowid = 2"));
        QVERIFY(!form4.isMinimized());
        QCOMPARE(form4.MousePointer(), int(tw::pages::defaultPointer));
        const QAbstractItemModel* grid = form4.DataGrid1().model();
        QVERIFY(grid);
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->columnCount(), 4);
        QVERIFY(testing::child<QWidget>(form4, "PushButton2")->isEnabled());

        // With the caption now "Exit", the same button ends the wizard instead of running another
        // split.
        testing::click(form4, "PushButton4");
        QVERIFY(wizard.ending());
        QCOMPARE(quits, 1);
    }

    // With Text2 emptied, the run is refused with exactly one message. The page stays ready for
    // another try: the caption stays "Finish", PushButton4 stays enabled, the pointer is back to
    // default and nothing quits.
    void aRefusedRunLeavesFinishToTryAgain() {
        WizardFixture fixture;
        int quits = 0;
        tw::pages::Wizard wizard(withRealSplit(fixture, quits));
        wizard.location() = {fixture.databasePath, QString()};
        wizard.globals().SelectedTable = QStringLiteral("Contacts");
        wizard.globals().FieldList = QStringLiteral("`Name`");
        auto& form4 = wizard.form4();
        form4.show();
        // An empty Text2 is the input that makes the run refuse.
        testing::child<QLineEdit>(form4, "Text2")->clear();

        testing::click(form4, "PushButton4");
        QCOMPARE(fixture.messages.shown.size(), 1);
        QCOMPARE(form4.finishCaption(), QStringLiteral("Finish"));
        QVERIFY(testing::child<QWidget>(form4, "PushButton4")->isEnabled());
        QCOMPARE(form4.MousePointer(), int(tw::pages::defaultPointer));
        QCOMPARE(quits, 0);
    }
};

QTEST_MAIN(SplitWizardTest)
#include "test_split_wizard.moc"

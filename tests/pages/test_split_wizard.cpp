// "Finish" on the real split options page, with the split run plugged in as the wizard does.
#include "AccessTestFiles.h"
#include "PagesFixture.h"
#include "TestMain.h"
#include "pages/DataGrid.h"
#include "pages/Form4.h"
#include "pages/ProgressBar.h"
#include "split/SplitRun.h"

#include <QAction>
#include <QLineEdit>

using testing::WizardFixture;

namespace {

// The options page of a wizard whose "Finish" runs the real split on the fixture's Contacts.
struct RealSplit {
    // The fixture is declared before wizard, so it is built first; the wizard's initializer takes
    // references to its settings, reporter, messages and dialog.
    WizardFixture fixture;
    // Counts calls of the quit function passed to the wizard.
    int quits = 0;
    // Each question the wizard asks is recorded here, and the asking function answers with the
    // current value of answer.
    QStringList questions;
    bool answer = true;
    // The wizard receives five things: the fixture's services and folder, a quit function, the
    // real split run, the real undo of the last split, and the question function.
    tw::pages::Wizard wizard{
        {fixture.settings, fixture.reporter, fixture.messages, fixture.dialog, fixture.dir.path(),
         [this] { ++quits; },
         [this](const tw::split::SplitRequest& request, tw::split::SplitView& view) {
             return tw::split::runSplit(request, view, fixture.reporter, fixture.messages);
         },
         [](const tw::engine::DatabaseAddress& location, const tw::engine::TableRef& table,
            tw::split::SplitView& view) {
             // The undo gets the wizard's own location and table and lets the page yield through
             // the view while it works.
             return tw::split::undoLastSplit(location, table, false, [&] { return view.yield(); });
         },
         [this](const QString& question) {
             questions << question;
             return answer;
         }}};

    // Sets the database, table and field straight into the wizard and skips the first three pages.
    tw::pages::Form4& optionsPage() {
        wizard.location() = {fixture.databasePath, QString()};
        wizard.globals().SelectedTable = QStringLiteral("Contacts");
        wizard.globals().FieldList = QStringLiteral("`Name`");
        wizard.form4().show();
        return wizard.form4();
    }
};

} // namespace

class SplitWizardTest : public QObject {
    Q_OBJECT
  private slots:
    void finishSplitsShowsTheTableAndTurnsIntoExit() {
        RealSplit run;
        auto& fixture = run.fixture;
        auto& form4 = run.optionsPage();
        // The page is minimized before Finish; the check after the run shows that it is shown
        // normally again.
        form4.showMinimized();

        testing::click(form4, "PushButton4");
        QVERIFY(fixture.reporter.reports.empty());
        QVERIFY(fixture.messages.shown.isEmpty());
        // After a successful run Finish turns into Exit. The bar is back at 0 but keeps the text
        // of the last statement run.
        QCOMPARE(form4.finishCaption(), QStringLiteral("Exit"));
        QCOMPARE(form4.ProgressBar1().value(), 0);
        QCOMPARE(form4.ProgressBar1().text(),
                 QStringLiteral("UPDATE `Contacts` SET `SPLITCOLUMN1`='Bo', `SPLITCOLUMN2`='Ek' "
                                "WHERE rowid = 2"));
        QVERIFY(!form4.isMinimized());
        QCOMPARE(form4.MousePointer(), int(tw::pages::defaultPointer));
        const QAbstractItemModel* grid = form4.DataGrid1().model();
        QVERIFY(grid);
        QCOMPARE(grid->rowCount(), 2);
        // Contacts has 2 columns; the split adds SPLITCOLUMN1 and SPLITCOLUMN2 for its 2 records,
        // giving 4.
        QCOMPARE(grid->columnCount(), 4);
        QVERIFY(testing::child<QWidget>(form4, "PushButton2")->isEnabled());

        // The second click on the same button is now Exit, so the wizard ends and quits once.
        testing::click(form4, "PushButton4");
        QVERIFY(run.wizard.ending());
        QCOMPARE(run.quits, 1);
    }

    // After a split, Ctrl+Z and the page's context menu offer to take it back; it asks first,
    // and a Yes puts the table back as it was and shows it.
    void undoTakesTheSplitBackAfterAsking() {
        RealSplit run;
        auto& form4 = run.optionsPage();
        QAction& undo = form4.undoAction();
        // Before any split the undo action is hidden, yet it is already in the context menu and
        // bound to the standard undo key.
        QVERIFY(!undo.isVisible());
        QCOMPARE(form4.contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(form4.actions().contains(&undo));
        QCOMPARE(undo.shortcut(), QKeySequence(QKeySequence::Undo));

        testing::click(form4, "PushButton4");
        QCOMPARE(form4.DataGrid1().model()->columnCount(), 4);
        QVERIFY(undo.isVisible());
        QCOMPARE(undo.text(), QStringLiteral("Undo the split of Contacts"));

        // A No answer leaves the split table as it is.
        run.answer = false;
        undo.trigger();
        QCOMPARE(run.questions.size(), 1);
        QVERIFY(run.questions.first().startsWith(QStringLiteral("Undo the split of Contacts?")));
        QCOMPARE(form4.DataGrid1().model()->columnCount(), 4);

        run.answer = true;
        undo.trigger();
        QVERIFY2(run.fixture.messages.shown.isEmpty(),
                 qPrintable(run.fixture.messages.shown.join(QLatin1Char('\n'))));
        QVERIFY(run.fixture.reporter.reports.empty());
        // A Yes brings the grid back to the 2 original columns and hides the action until the next
        // split.
        QCOMPARE(form4.DataGrid1().model()->columnCount(), 2);
        QVERIFY(!undo.isVisible());
        QCOMPARE(form4.ProgressBar1().value(), 0);
        QCOMPARE(form4.MousePointer(), int(tw::pages::defaultPointer));
        QCOMPARE(form4.finishCaption(), QStringLiteral("Exit"));
    }

    // The undo offered is that of the split just made: a database named on the first page since
    // does not receive it, and the split is still taken back where it was made.
    void undoTakesBackTheSplitInTheDatabaseItWasMadeIn() {
        RealSplit run;
        auto& form4 = run.optionsPage();
        const QString other = run.fixture.dir.filePath(QStringLiteral("other.db"));
        QVERIFY(QFile::copy(run.fixture.databasePath, other));
        const QByteArray otherBefore = fileChecksum(other);
        testing::click(form4, "PushButton4");
        QCOMPARE(form4.DataGrid1().model()->columnCount(), 4);

        // The first page's database is changed after the split; the undo still goes to the
        // database the split was made in.
        run.wizard.location() = {other, QString()};
        form4.undoAction().trigger();
        QVERIFY2(run.fixture.messages.shown.isEmpty(),
                 qPrintable(run.fixture.messages.shown.join(QLatin1Char('\n'))));
        QVERIFY(run.fixture.reporter.reports.empty());
        QCOMPARE(form4.DataGrid1().model()->columnCount(), 2);
        QVERIFY(!form4.undoAction().isVisible());
        // The other copy is byte for byte unchanged.
        QCOMPARE(fileChecksum(other), otherBefore);
    }

    void aRefusedRunLeavesFinishToTryAgain() {
        RealSplit run;
        auto& fixture = run.fixture;
        auto& form4 = run.optionsPage();
        // An empty label makes the run refuse with one message and leaves the page ready for
        // another Finish.
        testing::child<QLineEdit>(form4, "Text2")->clear();

        testing::click(form4, "PushButton4");
        QCOMPARE(fixture.messages.shown.size(), 1);
        QCOMPARE(form4.finishCaption(), QStringLiteral("Finish"));
        QVERIFY(testing::child<QWidget>(form4, "PushButton4")->isEnabled());
        QCOMPARE(form4.MousePointer(), int(tw::pages::defaultPointer));
        QCOMPARE(run.quits, 0);
    }

    // Finish splits an Access file in place, as it does a SQLite one.
    void finishSplitsAnAccessFile() {
        RealSplit run;
        auto& fixture = run.fixture;
        auto& wizard = run.wizard;
        const QString path = fixture.dir.filePath(QStringLiteral("testV2000.mdb"));
        QVERIFY(QFile::copy(accessFile(QStringLiteral("testV2000.mdb")), path));
        // The copy is given owner write permission so the split can change it in place.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray before = fileChecksum(path);
        wizard.location() = {path, QString()};
        wizard.globals().SelectedTable = QStringLiteral("Table1");
        wizard.globals().FieldList = QStringLiteral("`A`");
        auto& form4 = wizard.form4();
        form4.show();

        testing::click(form4, "PushButton4");
        QVERIFY(fixture.reporter.reports.empty());
        QVERIFY2(fixture.messages.shown.isEmpty(),
                 qPrintable(fixture.messages.shown.join(QLatin1Char('\n'))));
        QCOMPARE(form4.finishCaption(), QStringLiteral("Exit"));
        // A changed checksum shows the file itself was rewritten.
        QVERIFY(fileChecksum(path) != before);
        const QAbstractItemModel* grid = form4.DataGrid1().model();
        QVERIFY(grid);
        QCOMPARE(grid->rowCount(), 2);
        // The grid ends with the first new column.
        QCOMPARE(grid->headerData(grid->columnCount() - 1, Qt::Horizontal).toString(),
                 QStringLiteral("SPLITCOLUMN1"));
    }
};

TARROWIND_TEST_MAIN(SplitWizardTest)
#include "test_split_wizard.moc"

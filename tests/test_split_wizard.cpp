// "Finish" on the real split options page, with the split run plugged in as the wizard does.
#include "pages/Form4.h"
#include "pages/ProgressBar.h"
#include "split/SplitRun.h"
#include "test_pages_support.h"

using testing::WizardFixture;

class SplitWizardTest : public QObject {
    Q_OBJECT
  private slots:
    void finishSplitsTheTableAndTurnsIntoExit() {
        WizardFixture fixture;
        int quits = 0;
        tw::pages::Wizard wizard({fixture.settings, fixture.reporter, fixture.messages,
                                  fixture.dialog, fixture.dir.path(), [&] { ++quits; },
                                  [&](tw::split::SplitPage& page) {
                                      tw::split::runSplit(page, wizard.globals().SelectedTable,
                                                          wizard.globals().FieldList,
                                                          wizard.location(), fixture.reporter,
                                                          fixture.messages);
                                  }});
        wizard.location() = {fixture.databasePath, QString()};
        wizard.globals().SelectedTable = QStringLiteral("Contacts");
        wizard.globals().FieldList = QStringLiteral("`Name`");
        auto& form4 = wizard.form4();
        form4.show();

        testing::click(form4, "PushButton4");
        QVERIFY(fixture.reporter.reports.empty());
        QVERIFY(fixture.messages.shown.isEmpty());
        QCOMPARE(form4.finishCaption(), QStringLiteral("Exit"));
        QCOMPARE(form4.ProgressBar1().value(), 0);
        QCOMPARE(form4.ProgressBar1().text(),
                 QStringLiteral("UPDATE `Contacts` SET `SPLITCOLUMN1`='Bo', `SPLITCOLUMN2`='Ek' "
                                "WHERE rowid = 2"));
        QVERIFY(testing::child<QWidget>(form4, "PushButton2")->isEnabled());

        testing::click(form4, "PushButton4");
        QVERIFY(wizard.ending() || quits == 1);
    }
};

QTEST_MAIN(SplitWizardTest)
#include "test_split_wizard.moc"

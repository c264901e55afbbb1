// The pages' mouse-move handlers, driven by real mouse movements over the shown page: the hand
// over buttons, the default pointer over the listed elements, no change over the others, and
// the hourglass of a running action left alone.

#include "PagesFixture.h"
#include "TestMain.h"
#include "pages/Form1.h"
#include "pages/Form2.h"
#include "pages/Form3.h"
#include "pages/Form4.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

using namespace testing;
using tw::pages::customPointer;
using tw::pages::defaultPointer;
using tw::pages::hourglassPointer;
using tw::pages::Page;

namespace {

// Shows only this page, so the mouse cannot land on another one lying over it.
void showAlone(tw::pages::Wizard& wizard, Page& page) {
    for (Page* other : std::initializer_list<Page*>{&wizard.form1(), &wizard.form2(),
                                                    &wizard.form3(), &wizard.form4()})
        if (other != &page)
            other->hide();
    page.show();
    // Mouse moves only reach a page that is really shown on screen, so the test waits for it to be
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
}

// Moves the mouse to the middle of the element (or to a point of it) and reports the page's
// pointer kind afterwards.
int moveOver(Page& page, QWidget& element, QPoint at = QPoint(-1, -1)) {
    // (-1, -1) means no point was given and selects the element's centre; a given point is in the
    // element's own coordinates.
    const QPoint local = at == QPoint(-1, -1) ? element.rect().center() : at;
    // The point is mapped into the page because the move is sent to the page.
    QTest::mouseMove(&page, element.mapTo(&page, local));
    return page.MousePointer();
}

int moveOver(Page& page, const char* name) {
    return moveOver(page, *child<QWidget>(page, name));
}

} // namespace

class LookPointerTest : public QObject {
    Q_OBJECT

  private slots:
    void databasePage() {
        WizardFixture fixture;
        auto& wizard = fixture.wizard();
        wizard.form1().Form_Load(fixture.quietStartUp());
        Page& page = wizard.form1();
        showAlone(wizard, page);

        // Elements that are not listed leave the pointer as it was, so the order of moves matters:
        // each check depends on the kind left by the move before it.
        QCOMPARE(moveOver(page, "PushButton3"), int(customPointer));
        QCOMPARE(moveOver(page, "Text1"), int(defaultPointer));
        QCOMPARE(moveOver(page, "PushButton5"), int(customPointer)); // inside the frame
        // Label5 is not listed, so it keeps the custom kind left by PushButton5 just before.
        QCOMPARE(moveOver(page, "Label5"), int(customPointer));      // not listed: no change
        QCOMPARE(moveOver(page, "Text2"), int(defaultPointer));
        QCOMPARE(moveOver(page, "PushButton1"), int(customPointer));
        // A point near the page's corner lies on the background, away from every control.
        QCOMPARE(moveOver(page, page, QPoint(2, 2)), int(defaultPointer)); // the background
        // Moving onto a button first sets the custom kind, so the frame reading below shows that
        // the frame itself resets it to default.
        moveOver(page, "PushButton1");
        // (4, 30) is a point of the frame not covered by any of its child controls.
        QCOMPARE(moveOver(page, *child<QWidget>(page, "Frame1"), QPoint(4, 30)),
                 int(defaultPointer));
    }

    void hourglassStaysUntilTheActionEnds() {
        WizardFixture fixture;
        auto& wizard = fixture.wizard();
        Page& page = wizard.form4();
        showAlone(wizard, page);

        // While an action runs, no move handler may replace the hourglass, whether over buttons,
        // labels, text fields or the background.
        page.setMousePointer(hourglassPointer);
        for (const char* name : {"PushButton4", "Label1", "Text1", "PushButton2"})
            QCOMPARE(moveOver(page, name), int(hourglassPointer));
        QCOMPARE(moveOver(page, page, QPoint(2, 2)), int(hourglassPointer));
        QCOMPARE(page.cursor().shape(), Qt::WaitCursor);

        page.setMousePointer(defaultPointer);
        // Once the action ends and the default kind is set back, the handlers work again.
        QCOMPARE(moveOver(page, "PushButton4"), int(customPointer));
    }

    void optionsPageLeavesUnlistedControlsAlone() {
        WizardFixture fixture;
        auto& wizard = fixture.wizard();
        Page& page = wizard.form4();
        showAlone(wizard, page);

        // Each unlisted control is reached once after a button and once after a listed label; it
        // must keep the custom and then the default kind.
        for (const char* unlisted : {"Label2", "Text2", "Option1", "Option5", "ProgressBar1"}) {
            moveOver(page, "PushButton2");
            QCOMPARE(moveOver(page, unlisted), int(customPointer));
            moveOver(page, "Label1");
            QCOMPARE(moveOver(page, unlisted), int(defaultPointer));
        }
    }

    void tablePageButtonsInsideTheFrame() {
        WizardFixture fixture;
        auto& wizard = fixture.wizard();
        Page& page = wizard.form2();
        showAlone(wizard, page);

        QCOMPARE(moveOver(page, "PushButton2"), int(customPointer));
        QCOMPARE(moveOver(page, "List1"), int(defaultPointer));
        QCOMPARE(moveOver(page, "PushButton3"), int(customPointer));
        QCOMPARE(moveOver(page, *child<QWidget>(page, "Frame1"), QPoint(4, 30)),
                 int(defaultPointer));
    }

    // Lists and grids: the mouse moves over their viewports and headers, not the controls.
    void fieldPageListsAndGrid() {
        WizardFixture fixture;
        auto& wizard = fixture.wizard();
        // Loading the database page, giving it the fixture's database and going forward twice
        // fills the field page before it is shown.
        wizard.form1().Form_Load(fixture.quietStartUp());
        wizard.form1().Text1().setText(fixture.databasePath);
        wizard.form1().PushButton3_Click();
        wizard.form2().PushButton3_Click();
        Page& page = wizard.form3();
        showAlone(wizard, page);

        auto* grid = child<QTableView>(page, "DataGrid1");
        for (QWidget* part : {grid->viewport(), static_cast<QWidget*>(grid->horizontalHeader()),
                              child<QAbstractScrollArea>(page, "List1")->viewport(),
                              child<QAbstractScrollArea>(page, "List2")->viewport()})
            QVERIFY(part->hasMouseTracking());

        for (const char* button : {"PushButton2", "PushButton3", "PushButton5", "PushButton7"}) {
            QCOMPARE(moveOver(page, button), int(customPointer));
            // Returning to the grid's viewport after each button must reset the pointer to
            // default.
            QCOMPARE(moveOver(page, *grid->viewport()), int(defaultPointer));
        }
        moveOver(page, "PushButton5");
        QCOMPARE(moveOver(page, *grid->horizontalHeader()), int(defaultPointer));
        // After a button sets the custom kind, each list and label must bring back the default.
        for (const char* plain : {"List1", "List2", "Label1", "Label2"}) {
            moveOver(page, "PushButton7");
            QCOMPARE(moveOver(page, plain), int(defaultPointer));
        }
    }
};

TARROWIND_TEST_MAIN(LookPointerTest)
#include "test_look_pointer.moc"

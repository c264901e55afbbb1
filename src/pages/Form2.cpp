/*
 * The table page: the database's tables in one list, Back to the database page, and Next, which
 * fills the field page from the chosen table. Next opens a read-only connection from the owner's
 * shared location and stores the table name in the globals. It then binds all the table's rows to
 * the field page's grid, lists the field names and sets that page's buttons. It yields to the
 * event loop per field and during the duplicate removal, so busy_ blocks a second run, and the
 * field page reads it through filling().
 */
#include "pages/Form2.h"
#include "core/Translate.h"

#include "classic/Connection.h"
#include "classic/Recordset.h"
#include "core/MainHelpers.h"
#include "core/Steps.h"
#include "core/UserMessages.h"
#include "pages/DataGrid.h"
#include "pages/DelDupes.h"
#include "pages/Form1.h"
#include "pages/Form3.h"
#include "pages/Handlers.h"
#include "pages/ListBox.h"
#include "pages/Wizard.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <limits>
#include <stdexcept>

namespace tw::pages {

Form2::Form2(Wizard& owner) : Page(owner, "Form2", 5880, 2610) {
    frame1_ = makeFrame(
        this, "Frame1",
        QT_TRANSLATE_NOOP("Tarrowind", "Which table contains the field you want to split?"),
        {120, 120, 5640, 2415});
    list1_ = makeListBox(frame1_, "List1", {240, 300, 5160, 1410});
    pushButton2_ = makeButton(frame1_, "PushButton2", QT_TRANSLATE_NOOP("Tarrowind", "< Back"),
                              {240, 1840, 2535, 405});
    pushButton3_ = makeButton(frame1_, "PushButton3", QT_TRANSLATE_NOOP("Tarrowind", "Next >"),
                              {2880, 1840, 2520, 405});
    setTabOrder(list1_, pushButton2_);
    setTabOrder(pushButton2_, pushButton3_);

    UserMessages& messages = owner_.services().messages;
    onClick(*pushButton2_, messages, [this] { PushButton2_Click(); });
    onClick(*pushButton3_, messages, [this] { PushButton3_Click(); });
    pointerRules({pushButton2_, pushButton3_}, {this, frame1_, list1_});
    loadPrologue();
}

void Form2::PushButton2_Click() {
    core::Action action(procedurePath("Form2", "PushButton2"), owner_.services().reporter);
    owner_.move(action, 100, *this, owner_.form1());
}

void Form2::PushButton3_Click() {
    // The listing below yields to the event loop; a second click must not start it again.
    ReentryGuard guard(busy_);
    if (!guard.entered())
        return;
    core::Action action(procedurePath("Form2", "PushButton3"), owner_.services().reporter);
    Globals& globals = owner_.globals();
    classic::Connection connection;
    classic::Recordset recordset;
    // With no table chosen, only the message shows; the pointer has not yet become an hourglass,
    // so nothing needs restoring.
    if (action.test(106, [&] { return selectedRow(*list1_) < 0; })) {
        action.step(
            168, [&] { owner_.services().messages.showMessage(core::translated(noTableMessage)); });
        return;
    }
    action.step(108, [&] { setMousePointer(hourglassPointer); });
    // The preview only reads: a read-only file can be looked at, and nothing of it is locked.
    action.step(110, [&] { connection.Mode = classic::Connection::adModeRead; });
    action.step(112, [&] { connection.Open(classic::ConnectionString(owner_.location())); });
    action.step(114, [&] { globals.SelectedTable = list1_->item(selectedRow(*list1_))->text(); });
    Form3* form3 = nullptr;
    action.step(116, [&] {
        form3 = &owner_.form3();
        form3->show();
    });
    // form3 stays null if step 116 did not complete, and every later step uses it.
    if (!form3)
        form3 = &owner_.form3();
    // Clearing the field list and the grid first keeps a second visit from showing the previous
    // table's fields.
    action.step(118, [&] { form3->List1().clear(); });
    action.step(120, [&] { form3->DataGrid1().unbind(); });
    action.step(122, [&] { connection.CursorLocation = classic::Connection::adUseClient; });
    action.step(124, [&] {
        const QString table = connection.backend().quoteIdentifier(globals.SelectedTable);
        recordset.Open(QStringLiteral("SELECT * FROM ") + table + QLatin1Char(';'), connection,
                       classic::Recordset::adOpenUnspecified, classic::Recordset::adLockReadOnly);
    });
    // The grid holds a shared pointer to the model, keeping it alive after this method returns.
    action.step(126, [&] { form3->DataGrid1().bind(recordset.DataSource()); });
    int last = -1;
    action.step(128, [&] {
        const int count = recordset.fields().count();
        // Field counts up to 32768 pass (last index 32767); 32769 fields throw.
        if (count - 1 > std::numeric_limits<qint16>::max())
            throw std::overflow_error("Overflow");
        last = count - 1;
    });
    // last stays -1 if step 128 did not complete, so no field is listed.
    for (int index = 0; index <= last; ++index) {
        bool going = true;
        action.step(130, [&] { going = owner_.yield(); });
        if (!going)
            return;
        action.step(132, [&] {
            const QVariant name = recordset.fields()[index].Name();
            appendItem(form3->List1(), core::NullToDefault(name, QString()).toString());
        });
    }
    // The rule takes steps 142 to 156, two apart, which is why the next step is 158.
    form3->applyButtonRule(action, 142);
    if (action.test(158, [&] { return form3->List1().count() > 0; }))
        selectRow(form3->List1(), 0);
    action.step(160, [&] { form3->DataGrid1().setFocus(Qt::OtherFocusReason); });
    action.step(162, [&] {
        // List2 is not cleared here, so a field chosen on an earlier visit stays there and is
        // dropped from List1.
        RemoveDuplicates(form3->List1(), form3->List2(), [this] { return owner_.yield(); });
    });
    if (owner_.ending())
        return;
    // This page hides only at the end, after the field page was shown at step 116.
    action.step(164, [&] { hide(); });
    action.step(166, [&] { setMousePointer(defaultPointer); });
}

} // namespace tw::pages

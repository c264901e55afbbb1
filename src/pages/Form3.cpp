/*
 * The field page: a grid previewing the chosen table, the table's fields in List1 and the field to
 * split in List2, which the moves keep to one. '>' or a double-click on List1 moves the selected
 * field across, and '<' or a double-click on List2 moves it back. Each move then sets the buttons
 * from the two lists' counts. Next writes the globals' field list from List2 and moves to the
 * options page, Back returns to the table page, and both do nothing while the table page is still
 * filling this one.
 */
#include "pages/Form3.h"
#include "core/Translate.h"

#include "core/Steps.h"
#include "core/UserMessages.h"
#include "pages/DataGrid.h"
#include "pages/Form2.h"
#include "pages/Form4.h"
#include "pages/Handlers.h"
#include "pages/ListBox.h"
#include "pages/Wizard.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace tw::pages {

Form3::Form3(Wizard& owner) : Page(owner, "Form3", 8040, 4830) {
    list1_ = makeListBox(this, "List1", {120, 2400, 3600, 1860});
    QLabel* label1 = makeLabel(
        this, "Label1", QT_TRANSLATE_NOOP("Tarrowind", " Which fields would you like to split?"),
        {120, 2040, 3855, 255});
    // The grid has no make helper, so it is named and placed by hand with the bold text font.
    dataGrid1_ = new DataGrid(this, arialBold(textPoints));
    dataGrid1_->setObjectName(QStringLiteral("DataGrid1"));
    place(*dataGrid1_, {120, 480, 7800, 1360});
    QLabel* label2 = makeLabel(this, "Label2", QT_TRANSLATE_NOOP("Tarrowind", " Preview:"),
                               {120, 120, 3855, 255});
    list2_ = makeListBox(this, "List2", {4320, 2400, 3600, 1860});
    pushButton2_ = makeButton(this, "PushButton2", QT_TRANSLATE_NOOP("Tarrowind", "< Back"),
                              {120, 4410, 3840, 405});
    pushButton3_ = makeButton(this, "PushButton3", QT_TRANSLATE_NOOP("Tarrowind", "Next >"),
                              {4095, 4410, 3840, 405});
    pushButton5_ = makeButton(this, "PushButton5", QT_TRANSLATE_NOOP("Tarrowind", ">"),
                              {3840, 2400, 375, 405});
    pushButton7_ = makeButton(this, "PushButton7", QT_TRANSLATE_NOOP("Tarrowind", "<"),
                              {3840, 2910, 375, 405});

    setTabOrder(list1_, dataGrid1_);
    setTabOrder(dataGrid1_, list2_);
    setTabOrder(list2_, pushButton2_);
    setTabOrder(pushButton2_, pushButton3_);
    setTabOrder(pushButton3_, pushButton5_);
    setTabOrder(pushButton5_, pushButton7_);

    UserMessages& messages = owner_.services().messages;
    onClick(*pushButton2_, messages, [this] { PushButton2_Click(); });
    onClick(*pushButton3_, messages, [this] { PushButton3_Click(); });
    onClick(*pushButton5_, messages, [this] { PushButton5_Click(); });
    onClick(*pushButton7_, messages, [this] { PushButton7_Click(); });
    connect(list1_, &QListWidget::itemDoubleClicked, this,
            [this, &messages] { guarded(messages, [this] { List1_DblClick(); }); });
    connect(list2_, &QListWidget::itemDoubleClicked, this,
            [this, &messages] { guarded(messages, [this] { List2_DblClick(); }); });
    pointerRules({pushButton2_, pushButton3_, pushButton5_, pushButton7_},
                 {this, label1, label2, list1_, list2_, dataGrid1_});
    loadPrologue();
}

// The same rule as applyButtonRule, without numbered steps, for the double-click handlers.
void Form3::refreshButtons() {
    pushButton5_->setEnabled(list1_->count() > 0);
    pushButton7_->setEnabled(list2_->count() > 0);
    pushButton3_->setEnabled(list2_->count() > 0);
}

// Callers check that `from` has a selection; the text is appended before the row is removed
// because it is read from that row.
void Form3::moveSelected(QListWidget& from, QListWidget& to) {
    const int row = selectedRow(from);
    appendItem(to, from.item(row)->text());
    removeRow(from, row);
}

void Form3::applyButtonRule(core::Action& action, int firstStep) {
    // number(k) is firstStep + 2k: from 108, the eight numbers run 108, 110 up to 122, and only
    // those on the path taken are used.
    const auto number = [firstStep](int k) { return firstStep + 2 * k; };
    if (action.test(number(0), [&] { return list1_->count() == 0; }))
        action.step(number(1), [&] { pushButton5_->setEnabled(false); });
    else
        action.step(number(2), [&] { pushButton5_->setEnabled(true); });
    if (action.test(number(3), [&] { return list2_->count() == 0; })) {
        action.step(number(4), [&] { pushButton7_->setEnabled(false); });
        action.step(number(5), [&] { pushButton3_->setEnabled(false); });
    } else {
        action.step(number(6), [&] { pushButton7_->setEnabled(true); });
        action.step(number(7), [&] { pushButton3_->setEnabled(true); });
    }
}

void Form3::PushButton5_Click() {
    core::Action action(procedurePath("Form3", "PushButton5"), owner_.services().reporter);
    UserMessages& messages = owner_.services().messages;
    // The messages are numbered past the rule's steps: with the rule starting at 108 and ending at
    // 122, they take 124 and 126.
    if (action.test(100, [&] { return selectedRow(*list1_) < 0; })) {
        action.step(126, [&] { messages.showMessage(core::translated(selectFirstMessage)); });
        return;
    }
    if (action.test(102, [&] { return list2_->count() > 0; })) {
        action.step(124, [&] { messages.showMessage(core::translated(onlyOneMessage)); });
        return;
    }
    action.step(104, [&] { appendItem(*list2_, list1_->item(selectedRow(*list1_))->text()); });
    action.step(106, [&] { removeRow(*list1_, selectedRow(*list1_)); });
    applyButtonRule(action, 108);
}

void Form3::PushButton7_Click() {
    core::Action action(procedurePath("Form3", "PushButton7"), owner_.services().reporter);
    // Moving back needs no count check, since List1 may hold any number of fields; with the rule
    // running from 106 to 120, the message takes 122.
    if (action.test(100, [&] { return selectedRow(*list2_) < 0; })) {
        action.step(122, [&] {
            owner_.services().messages.showMessage(core::translated(selectFirstMessage));
        });
        return;
    }
    action.step(102, [&] { appendItem(*list1_, list2_->item(selectedRow(*list2_))->text()); });
    action.step(104, [&] { removeRow(*list2_, selectedRow(*list2_)); });
    applyButtonRule(action, 106);
}

// A double-click that reaches a list without a selected entry does nothing.
void Form3::List1_DblClick() {
    // Unlike '>', the one-field rule is checked before the selection, so with List2 filled the
    // message shows even when nothing in List1 is selected.
    if (list2_->count() > 0) {
        owner_.services().messages.showMessage(core::translated(onlyOneMessage));
        return;
    }
    if (selectedRow(*list1_) < 0)
        return;
    moveSelected(*list1_, *list2_);
    refreshButtons();
}

void Form3::List2_DblClick() {
    if (selectedRow(*list2_) < 0)
        return;
    moveSelected(*list2_, *list1_);
    refreshButtons();
}

// Leaving the field page while the table page still fills it would end with no page shown.
bool Form3::stillFilling() {
    // created(2) is checked first, so form2() is only asked of a page already made.
    return owner_.created(2) && owner_.form2().filling();
}

void Form3::PushButton3_Click() {
    if (stillFilling())
        return;
    core::Action action(procedurePath("Form3", "PushButton3"), owner_.services().reporter);
    QString& fieldList = owner_.globals().FieldList;
    action.step(106, [&] { fieldList.clear(); });
    // Rows are visited in List2's order, which sets the order of the field list.
    const auto count = static_cast<qint16>(list2_->count());
    for (qint16 index = 0; index < count; ++index)
        action.step(110, [&] {
            // Each field is wrapped in backquotes and followed by ", ", and chop(2) drops the last
            // separator: fields A and B give "`A`, `B`".
            fieldList += QLatin1Char('`') + list2_->item(index)->text() + QStringLiteral("`, ");
        });
    // With List2 empty, chop leaves the empty string empty.
    action.step(114, [&] { fieldList.chop(2); });
    owner_.move(action, 116, *this, owner_.form4());
}

void Form3::PushButton2_Click() {
    if (stillFilling())
        return;
    core::Action action(procedurePath("Form3", "PushButton2"), owner_.services().reporter);
    owner_.move(action, 100, *this, owner_.form2());
}

} // namespace tw::pages

/*
 * The options page and the split's end: the separator (space, comma, comma-space, line break or
 * other text), a label for the new fields, a progress bar and a result grid. Finish turns the
 * choices and the globals' table and field list into a split request, disables the controls and
 * unbinds the grid. It then hands the request and this page to the services' splitRun. A finished
 * run shows the changed table and turns Finish into Exit, which then ends the program. A committed
 * run arms a hidden Undo action that sends the same table to undoRun, and running_ keeps the split
 * and the undo from starting inside each other.
 */
#include "pages/Form4.h"

#include "classic/Connection.h"
#include "classic/Recordset.h"
#include "core/Steps.h"
#include "core/UserMessages.h"
#include "pages/DataGrid.h"
#include "pages/Form2.h"
#include "pages/Handlers.h"
#include "pages/ProgressBar.h"
#include "pages/Wizard.h"
#include "split/SplitRun.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace tw::pages {

Form4::Form4(Wizard& owner) : Page(owner, "Form4", 8040, 2685) {
    option1_ =
        makeOption(this, "Option1", QT_TRANSLATE_NOOP("Tarrowind", "Space"), {240, 480, 975, 255});
    text1_ = makeTextBox(this, "Text1", {6960, 430, 960, 345});
    text2_ = makeTextBox(this, "Text2", {120, 1230, 7815, 345});
    QLabel* label1 = makeLabel(
        this, "Label1",
        QT_TRANSLATE_NOOP("Tarrowind",
                          " What character would you like to split all values in the field by?"),
        {120, 120, 7800, 255});
    dataGrid1_ = new DataGrid(this, arialBold(textPoints));
    dataGrid1_->setObjectName(QStringLiteral("DataGrid1"));
    place(*dataGrid1_, {120, 3960, 5655, 2055});
    option2_ = makeOption(this, "Option2", QT_TRANSLATE_NOOP("Tarrowind", "Comma"),
                          {1200, 480, 1095, 255});
    option3_ = makeOption(this, "Option3", QT_TRANSLATE_NOOP("Tarrowind", "Comma-Space"),
                          {2280, 480, 1695, 255});
    option4_ = makeOption(this, "Option4", QT_TRANSLATE_NOOP("Tarrowind", "Other:"),
                          {6000, 480, 855, 255});
    makeLabel(this, "Label2",
              QT_TRANSLATE_NOOP(
                  "Tarrowind",
                  "Splits need to be put into new fields. What would you like to label these new "
                  "fields as?"),
              {120, 900, 7800, 255});
    option5_ = makeOption(this, "Option5", QT_TRANSLATE_NOOP("Tarrowind", "Line Break (Enter)"),
                          {3960, 480, 2055, 255});
    pushButton2_ = makeButton(this, "PushButton2", QT_TRANSLATE_NOOP("Tarrowind", "< Back"),
                              {120, 1710, 3840, 405});
    pushButton4_ = makeButton(this, "PushButton4", QT_TRANSLATE_NOOP("Tarrowind", "Finish"),
                              {4080, 1710, 3840, 405});
    progressBar1_ = new ProgressBar(this);
    progressBar1_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar1_->setFont(arialBold(textPoints));
    place(*progressBar1_, {120, 2220, 7800, 405});
    // Space is checked at start, matching the separator choices() falls back to.
    option1_->setChecked(true);

    const QList<QWidget*> tabOrder = {option1_,     text1_,       text2_,       dataGrid1_,
                                      option2_,     option3_,     option4_,     option5_,
                                      pushButton2_, pushButton4_, progressBar1_};
    // Each widget is placed after the one before it, so tab runs through the list in this order.
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    UserMessages& messages = owner_.services().messages;
    onClick(*pushButton2_, messages, [this] { PushButton2_Click(); });
    onClick(*pushButton4_, messages, [this] { PushButton4_Click(); });
    pointerRules({pushButton2_, pushButton4_}, {this, label1, text1_});

    undoAction_ = new QAction(this);
    undoAction_->setObjectName(QStringLiteral("UndoSplit"));
    undoAction_->setShortcut(QKeySequence::Undo);
    // The shortcut works anywhere in the page's window, and ActionsContextMenu puts the action in
    // the page's right-click menu. It stays hidden until a committed split, and undoLastSplit
    // checks visibility again.
    undoAction_->setShortcutContext(Qt::WindowShortcut);
    undoAction_->setVisible(false);
    addAction(undoAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(undoAction_, &QAction::triggered, this, [this] { undoLastSplit(); });

    loadPrologue();
    // Set after loadPrologue, so the page starts with an empty Other text and the default label.
    text1_->setText(QString());
    text2_->setText(QLatin1String(defaultLabel));
}

void Form4::PushButton2_Click() {
    core::Action action(procedurePath("Form4", "PushButton2"), owner_.services().reporter);
    // Back goes to the table page, not the field page.
    owner_.move(action, 106, *this, owner_.form2());
}

void Form4::PushButton4_Click() {
    // The run yields to the event loop and disables this button, but a click already queued
    // must not start a second run inside the first.
    ReentryGuard guard(running_);
    if (!guard.entered())
        return;
    core::Action action(QLatin1String(split::finishProcedurePath), owner_.services().reporter);
    // The caption turns to Exit only in showTable, so the first successful Finish shows the table
    // and the next click ends the program.
    if (action.test(108, [&] {
            return finishCaption() == QCoreApplication::translate("Tarrowind", "Exit");
        })) {
        action.step(110, [&] { owner_.endProgram(); });
        return;
    }
    splitAndShow(action);
}

void Form4::splitAndShow(core::Action& action) {
    split::SplitRequest request;
    // The location is copied at Finish, and the same copy serves both the result and the undo
    // offer.
    const classic::DatabaseLocation location = owner_.location();
    request.location = classic::seamAddress(location);
    request.table = owner_.globals().SelectedTable;
    request.fieldList = owner_.globals().FieldList;
    action.step(112, [&] {
        request.choices = choices();
        setRunning(true);
        dataGrid1_->unbind(); // nothing of ours may read the table while it changes
    });
    split::SplitOutcome outcome;
    // Without a splitRun service, the outcome keeps its default values.
    if (owner_.services().splitRun)
        outcome = owner_.services().splitRun(request, *this);
    if (owner_.ending())
        return; // the window was closed during the run, which was rolled back
    if (outcome.finished)
        showTable(action, location, outcome.table);
    // offerUndo runs whether or not the run finished, and decides from outcome.committed.
    offerUndo(outcome, location, request.table);
    // The controls come back and the bar returns to 0 after every run that did not end the wizard.
    action.step(250, [&] { setRunning(false); });
    action.step(251, [&] { setProgressValue(0); });
}

// The whole table in the grid, "Exit" on the button and the page in view.
void Form4::showTable(core::Action& action, const classic::DatabaseLocation& location,
                      const engine::TableRef& table) {
    // Opens its own connection from the given location to read the table; steps 240 to 248 keep
    // their numbers for the split and the undo alike.
    classic::Connection connection;
    action.step(240, [&] {
        connection.Open(classic::ConnectionString(location));
        connection.CursorLocation = classic::Connection::adUseClient;
    });
    classic::Recordset rows;
    action.step(242, [&] {
        rows.Open(QStringLiteral("SELECT * FROM ") + connection.backend().quoteTable(table),
                  connection, classic::Recordset::adOpenKeyset, classic::Recordset::adLockReadOnly);
    });
    action.step(244, [&] {
        dataGrid1_->bind(rows.DataSource());
        rows.Close(); // the grid reads in windows of its own; no read stays open
    });
    action.step(246, [&] { setFinishCaption(QCoreApplication::translate("Tarrowind", "Exit")); });
    action.step(248, [&] {
        // Only the minimized flag is cleared, so a maximized window stays maximized.
        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
    });
}

void Form4::offerUndo(const split::SplitOutcome& outcome, const classic::DatabaseLocation& location,
                      const QString& table) {
    if (!outcome.committed)
        return; // a refused or cancelled run leaves the undo of the split before it
    // The location, table and reference are replaced even when the action stays hidden, so the
    // earlier split's undo is no longer reachable.
    const bool offered = outcome.undoProblem.isEmpty() && owner_.services().undoRun;
    undoLocation_ = location;
    undoTable_ = table;
    undoRef_ = outcome.table;
    undoAction_->setText(
        QCoreApplication::translate("Tarrowind", "Undo the split of %1").arg(table));
    undoAction_->setVisible(offered);
}

void Form4::undoLastSplit() {
    ReentryGuard guard(running_);
    // The undo shares running_ with Finish, so neither starts inside the other.
    if (!guard.entered() || !undoAction_->isVisible() || !owner_.services().undoRun)
        return;
    const WizardServices& services = owner_.services();
    // With no confirm service, the undo runs without asking.
    if (services.confirm &&
        !services.confirm(QCoreApplication::translate(
                              "Tarrowind", "Undo the split of %1? The table is put back as "
                                           "it was before \"Finish\".")
                              .arg(undoTable_)))
        return;
    core::Action action(procedurePath("Form4", "UndoSplit"), services.reporter);
    setRunning(true);
    split::UndoOutcome outcome;
    action.step(260, [&] {
        setProgressValue(0);
        outcome = services.undoRun(classic::seamAddress(undoLocation_), undoRef_, *this);
    });
    // Once the wizard is ending, nothing more touches the page.
    if (owner_.ending())
        return;
    if (outcome.refusal)
        services.messages.showMessage(*outcome.refusal);
    // A done undo hides the action, so it cannot run again until another split commits. It also
    // fills the bar and shows the restored table, which sets the caption to Exit.
    if (outcome.done) {
        undoAction_->setVisible(false);
        setProgressValue(100);
        showTable(action, undoLocation_, undoRef_);
    }
    action.step(262, [&] { setRunning(false); });
    action.step(264, [&] { setProgressValue(0); });
}

split::SplitChoices Form4::choices() const {
    split::SplitChoices chosen;
    // The options are checked in this order, with Space when none of the others is checked; the
    // Other text and the label are copied whatever the separator.
    if (option2_->isChecked())
        chosen.separator = split::Separator::Comma;
    else if (option3_->isChecked())
        chosen.separator = split::Separator::CommaSpace;
    else if (option5_->isChecked())
        chosen.separator = split::Separator::LineBreak;
    else if (option4_->isChecked())
        chosen.separator = split::Separator::Other;
    else
        chosen.separator = split::Separator::Space;
    chosen.otherText = text1_->text();
    chosen.label = text2_->text();
    return chosen;
}

QString Form4::finishCaption() const {
    return pushButton4_->text();
}

void Form4::setFinishCaption(const QString& caption) {
    pushButton4_->setText(caption);
}

void Form4::setRunning(bool running) {
    setMousePointer(running ? hourglassPointer : defaultPointer);
    // The grid and the progress bar are left out, so they stay enabled during a run.
    for (QWidget* control :
         std::initializer_list<QWidget*>{pushButton4_, pushButton2_, option1_, option2_, option3_,
                                         option4_, option5_, text1_, text2_})
        control->setEnabled(!running);
}

void Form4::setProgressValue(double percent) {
    // The percent is clamped to 0..100 before rounding: 104.6 gives 100, and 49.5 gives 50.
    progressBar1_->setValue(qRound(std::clamp(percent, 0.0, 100.0)));
}

void Form4::setProgressText(std::function<QString()> text) {
    progressBar1_->setTextSource(std::move(text));
}

bool Form4::yield() {
    return owner_.yield();
}

} // namespace tw::pages

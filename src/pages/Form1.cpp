/*
 * The database page and start-up window: a path box with a browse button, a password box, a
 * sample-database button and Next. Every change to either box is copied at once into the owner's
 * shared location and into settings, where the other pages and the next start read it. Form_Load
 * restores both boxes from settings and can step straight to the table page. Next checks that
 * table names can be read, fills the table page's list and moves there.
 */
#include "pages/Form1.h"
#include "core/Translate.h"

#include "core/MainHelpers.h"
#include "core/Steps.h"
#include "engine/OpenRequest.h"
#include "pages/FileDialog.h"
#include "pages/FocusSelect.h"
#include "pages/Form2.h"
#include "pages/Handlers.h"
#include "pages/ListBox.h"
#include "pages/TableNames.h"
#include "pages/Wizard.h"
#include "shell/AppIcon.h"
#include "shell/AppTitle.h"
#include "shell/HomePage.h"
#include "shell/Settings.h"
#include "shell/StartUp.h"
#include "shell/WindowLook.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tw::pages {

Form1::Form1(Wizard& owner) : Page(owner, "Form1", 8055, 2085) {
    frame1_ = makeFrame(this, "Frame1", QT_TRANSLATE_NOOP("Tarrowind", "Access Database"),
                        {120, 120, 7800, 1335});
    makeLabel(frame1_, "Label5", QT_TRANSLATE_NOOP("Tarrowind", "MDB or ACCDB File:"),
              {240, 345, 1935, 255});
    text1_ = makeTextBox(frame1_, "Text1", {2280, 300, 4575, 345});
    pushButton5_ = makeButton(frame1_, "PushButton5", QT_TRANSLATE_NOOP("Tarrowind", "..."),
                              {6960, 300, 570, 345});
    makeLabel(frame1_, "lblPassword", QT_TRANSLATE_NOOP("Tarrowind", "Password (if required):"),
              {240, 840, 1950, 225});
    text2_ = makeTextBox(frame1_, "Text2", {2280, 800, 5265, 345});
    text2_->setEchoMode(QLineEdit::Password);
    text2_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    pushButton1_ = makeButton(this, "PushButton1",
                              QT_TRANSLATE_NOOP("Tarrowind", "Load Sample/Example Database"),
                              {120, 1580, 3840, 405});
    pushButton3_ = makeButton(this, "PushButton3", QT_TRANSLATE_NOOP("Tarrowind", "Next >"),
                              {4080, 1575, 3840, 405});

    setTabOrder(text1_, pushButton5_);
    setTabOrder(pushButton5_, text2_);
    setTabOrder(text2_, pushButton3_);
    setTabOrder(pushButton3_, pushButton1_);

    // Both filters are children of their boxes, so nothing else keeps or deletes them.
    new SelectAllOnFocus(*text1_);
    new SelectAllOnFocus(*text2_);

    UserMessages& messages = owner_.services().messages;
    // textChanged fires on setText as well as on typing, so every path into either box updates the
    // shared location and settings.
    connect(text1_, &QLineEdit::textChanged, this,
            [this, &messages] { guarded(messages, [this] { Text1_Change(); }); });
    connect(text2_, &QLineEdit::textChanged, this,
            [this, &messages] { guarded(messages, [this] { Text2_Change(); }); });
    onClick(*pushButton1_, messages, [this] { PushButton1_Click(); });
    onClick(*pushButton3_, messages, [this] { PushButton3_Click(); });
    onClick(*pushButton5_, messages, [this] { PushButton5_Click(); });
    pointerRules({pushButton1_, pushButton3_, pushButton5_}, {this, frame1_, text1_, text2_});
}

void Form1::Form_Load(const shell::StartUpServices& services) {
    const WizardServices& wizard = owner_.services();
    shell::ApplySkin(*this, wizard.programFolder);
    shell::CenterForm(*this);
    shell::MaybeVisitHomePage(services.draw, services.openUrl);
    if (services.showSplash)
        services.showSplash();
    setWindowTitle(core::translated(shell::applicationTitle));
    setWindowIcon(shell::applicationIcon());
    setCustomMouseIcon(shell::loadHandCursor(wizard.programFolder));
    // Restoring the boxes from settings runs Text1_Change and Text2_Change, so the owner's
    // location is filled before the automatic step below reads it.
    text1_->setText(wizard.settings.read(QLatin1String(shell::Settings::database), QString()));
    text2_->setText(wizard.settings.read(QLatin1String(shell::Settings::password), QString()));
    // A database named at start-up only fills the box; otherwise a stored server address or
    // existing file steps straight to the table page.
    if (!services.databaseToOpen.isEmpty())
        text1_->setText(services.databaseToOpen);
    else if (engine::isServerAddress(text1_->text()) || core::FileExists(text1_->text()))
        PushButton3_Click();
    // Once the wizard is ending, neither the Access check nor showing the page is done.
    if (owner_.ending())
        return;
    shell::CheckAccessInstalled(services.canOpenAccessFiles, wizard.messages);
    // After the automatic step to the table page this page stays hidden.
    if (!owner_.ending() && !(owner_.created(2) && owner_.form2().isVisible()))
        show();
}

void Form1::Text1_Change() {
    owner_.location().path = text1_->text();
    // The location keeps the box's full text, while the setting gets it through
    // addressWithoutPassword.
    owner_.services().settings.write(QLatin1String(shell::Settings::database),
                                     engine::addressWithoutPassword(text1_->text()));
}

void Form1::Text2_Change() {
    owner_.location().password = text2_->text();
    // The password is written to settings exactly as typed.
    owner_.services().settings.write(QLatin1String(shell::Settings::password), text2_->text());
}

void Form1::PushButton5_Click() {
    core::Action action(procedurePath("Form1", "PushButton5"), owner_.services().reporter);
    FileDialogRequest request;
    QString chosen;
    action.step(100, [&] { request.fileName.clear(); });
    action.step(
        102, [&] { request.options = QFileDialog::ReadOnly | QFileDialog::HideNameFilterDetails; });
    action.step(104, [&] { request.title = core::translated(browseTitle); });
    action.step(106, [&] { request.filters = databaseFileFilters(); });
    // The dialog comes from the wizard's services, and this page is passed so the dialog stays
    // above it.
    action.step(108, [&] { chosen = owner_.services().fileDialog.chooseFile(this, request); });
    // An empty answer, as on cancel, leaves the path box unchanged.
    if (action.test(110, [&] { return !chosen.isEmpty(); }))
        action.step(112, [&] { text1_->setText(chosen); });
}

void Form1::PushButton1_Click() {
    core::Action action(procedurePath("Form1", "PushButton1"), owner_.services().reporter);
    action.step(100, [&] {
        // Setting the text updates the location and settings through Text1_Change but does not
        // move on.
        text1_->setText(owner_.services().programFolder + QStringLiteral("/Samples/sample.mdb"));
    });
}

void Form1::PushButton3_Click() {
    core::Action action(procedurePath("Form1", "PushButton3"), owner_.services().reporter);
    std::optional<QStringList> names;
    action.step(100, [&] {
        names = GetTableNames(text1_->text(), owner_.location(), owner_.services().messages);
    });
    // When no table names come back, the page stays where it is. The names serve only as this
    // check, while FillTableList reads the tables again into the table page's list.
    if (action.test(102, [&] { return !names.has_value(); })) {
        action.step(104, [&] { names.reset(); });
        return;
    }
    action.step(106, [&] {
        ListWidgetTarget list(owner_.form2().List1());
        FillTableList(list, text1_->text(), owner_.location(), owner_.services().messages);
    });
    owner_.move(action, 108, *this, owner_.form2());
}

} // namespace tw::pages

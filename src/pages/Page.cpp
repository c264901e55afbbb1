/*
 * Shared behaviour of the wizard's pages: each is a parentless, fixed-size window sized from
 * twips, whose pointer kind is stored and mapped to a Qt cursor, whose set-up on creation comes
 * from the shell helpers, and whose close ends the whole program through the wizard.
 */
#include "pages/Page.h"
#include "core/Translate.h"

#include "pages/Wizard.h"
#include "shell/AppIcon.h"
#include "shell/AppTitle.h"
#include "shell/PointerRules.h"
#include "shell/WindowLook.h"

#include <QApplication>
#include <QCloseEvent>

namespace tw::pages {

QString procedurePath(const char* page, const char* button) {
    // Joins the fixed prefix, the page name, a dot, the button name and "_Click " with its
    // trailing space.
    return QStringLiteral("in Quillbay11/7/2013.") + QLatin1String(page) + QLatin1Char('.') +
           QLatin1String(button) + QStringLiteral("_Click ");
}

Page::Page(Wizard& owner, const char* name, int clientWidthTwips, int clientHeightTwips)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      owner_(owner) {
    setObjectName(QLatin1String(name));
    setFont(arialBold(textPoints));
    setFixedSize(twipsToPixelsX(*this, clientWidthTwips), twipsToPixelsY(*this, clientHeightTwips));
    // Designed white; the system colours replace it where the look asks for them.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
}

void Page::setMousePointer(int kind) {
    pointer_ = kind;
    // Any kind other than the hourglass or the custom one unsets the cursor, so the parent's
    // shows; a custom kind with no icon set falls back to the arrow.
    if (kind == hourglassPointer)
        setCursor(Qt::WaitCursor);
    else if (kind == customPointer)
        setCursor(customIcon_.value_or(QCursor(Qt::ArrowCursor)));
    else
        unsetCursor();
}

void Page::loadPrologue() {
    shell::UseSystemColors(*this);
    setWindowIcon(shell::applicationIcon());
    shell::CenterForm(*this);
    setCustomMouseIcon(shell::loadHandCursor(owner_.services().programFolder));
    setWindowTitle(core::translated(shell::applicationTitle));
}

void Page::pointerRules(std::initializer_list<QWidget*> hand,
                        std::initializer_list<QWidget*> plain) {
    auto* rules = new shell::PointerRules(
        *this, [this] { return pointer_; }, [this](int kind) { setMousePointer(kind); },
        hourglassPointer);
    for (QWidget* element : hand)
        rules->watch(*element, customPointer);
    for (QWidget* element : plain)
        rules->watch(*element, defaultPointer);
}

void Page::closeEvent(QCloseEvent* event) {
    // Accepting lets the window close; endProgram then hides the other pages and quits, and it
    // acts only on its first call.
    event->accept();
    owner_.endProgram();
}

} // namespace tw::pages

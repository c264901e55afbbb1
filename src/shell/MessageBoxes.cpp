/*
 * Shows the wizard's messages, yes-or-no questions and error reports as modal Qt message boxes,
 * each passing its text through displayLineBreaks first. The message and report boxes take the
 * parent handed to their constructors.
 */
#include "shell/MessageBoxes.h"
#include "core/Translate.h"

#include "shell/AppTitle.h"

#include <QMessageBox>

namespace tw::shell {

QString displayLineBreaks(QString text) {
    // CR LF goes first so it becomes one break; the other way round it would become two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void MessageBoxUserMessages::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, core::translated(applicationTitle),
                    displayLineBreaks(text), QMessageBox::Ok, parent_);
    box.exec();
}

bool askYesNo(const QString& question) {
    QMessageBox box(QMessageBox::Question, core::translated(applicationTitle),
                    displayLineBreaks(question), QMessageBox::Yes | QMessageBox::No);
    // No is the default, so pressing Enter alone answers no.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void MessageBoxErrorReporter::ErrorReport(const QString& procedurePath, int step,
                                          const QString& description) {
    QMessageBox box(QMessageBox::Warning, QLatin1String(core::errorReportTitle),
                    displayLineBreaks(core::composeErrorReport(procedurePath, step, description)),
                    QMessageBox::Ok, parent_);
    box.setObjectName(QStringLiteral("ErrorReport"));
    box.exec();
}

} // namespace tw::shell

#pragma once

#include "core/ErrorReport.h"
#include "core/UserMessages.h"

class QWidget;

namespace tw::shell {

// The wizard's plain message box: the text, OK, no icon, the application's title.
class MessageBoxUserMessages final : public core::UserMessages {
  public:
    explicit MessageBoxUserMessages(QWidget* parent = nullptr) : parent_(parent) {}
    void showMessage(const QString& text) override;

  private:
    QWidget* parent_;
};

// A question with Yes and No buttons (No the default); true for Yes.
bool askYesNo(const QString& question);

// The wizard's error report: "Application Error", the warning icon, one OK button.
class MessageBoxErrorReporter final : public core::ErrorReporter {
  public:
    explicit MessageBoxErrorReporter(QWidget* parent = nullptr) : parent_(parent) {}
    void ErrorReport(const QString& procedurePath, int step, const QString& description) override;

  private:
    QWidget* parent_;
};

// Qt shows a lone CR as nothing; the report's CR LF and CR become line breaks on screen.
QString displayLineBreaks(QString text);

} // namespace tw::shell

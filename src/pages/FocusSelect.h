#pragma once

#include <QObject>

class QLineEdit;

namespace tw::pages {

// Selects a text box's whole text whenever it gains the focus, by tab as well as by click
// (a click would otherwise place the caret right after the selection is made).
class SelectAllOnFocus final : public QObject {
    Q_OBJECT
  public:
    explicit SelectAllOnFocus(QLineEdit& box);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit& box_;
    bool selectOnRelease_ = false;
};

} // namespace tw::pages

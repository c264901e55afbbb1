#pragma once

#include "pages/Page.h"

class QGroupBox;
class QListWidget;
class QPushButton;

namespace tw::pages {

// The table page: the database's plain tables, one to choose.
class Form2 final : public Page {
    Q_OBJECT
  public:
    static constexpr auto noTableMessage = QT_TRANSLATE_NOOP("Tarrowind", "Please select a table");

    explicit Form2(Wizard& owner);

    void PushButton2_Click(); // "< Back"
    void PushButton3_Click(); // "Next >"

    QListWidget& List1() const { return *list1_; }
    // True while "Next >" is still filling the field page.
    bool filling() const { return busy_; }

  private:
    QGroupBox* frame1_;
    QListWidget* list1_;
    QPushButton* pushButton2_;
    QPushButton* pushButton3_;
    bool busy_ = false;
};

} // namespace tw::pages

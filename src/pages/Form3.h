#pragma once

#include "pages/Page.h"

class QListWidget;
class QPushButton;

namespace tw::core {
class Action;
}

namespace tw::pages {

class DataGrid;

// The field page: a preview of the chosen table and the one field to split.
class Form3 final : public Page {
    Q_OBJECT
  public:
    static constexpr auto selectFirstMessage =
        QT_TRANSLATE_NOOP("Tarrowind", "Please select a field first.");
    static constexpr auto onlyOneMessage =
        QT_TRANSLATE_NOOP("Tarrowind", "You can only select one field.");

    explicit Form3(Wizard& owner);

    // The button rule as numbered steps from `firstStep` on, two apart: ">" follows `List1`,
    // "<" and "Next >" follow `List2`.
    void applyButtonRule(core::Action& action, int firstStep);

    void PushButton2_Click(); // "< Back"
    void PushButton3_Click(); // "Next >"
    void PushButton5_Click(); // ">"
    void PushButton7_Click(); // "<"
    void List1_DblClick();
    void List2_DblClick();

    QListWidget& List1() const { return *list1_; }
    QListWidget& List2() const { return *list2_; }
    DataGrid& DataGrid1() const { return *dataGrid1_; }
    QPushButton& PushButton3() const { return *pushButton3_; }
    QPushButton& PushButton5() const { return *pushButton5_; }
    QPushButton& PushButton7() const { return *pushButton7_; }

  private:
    void refreshButtons();
    bool stillFilling();
    void moveSelected(QListWidget& from, QListWidget& to);

    QListWidget* list1_;
    DataGrid* dataGrid1_;
    QListWidget* list2_;
    QPushButton* pushButton2_;
    QPushButton* pushButton3_;
    QPushButton* pushButton5_;
    QPushButton* pushButton7_;
};

} // namespace tw::pages

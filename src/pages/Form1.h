#pragma once

#include "pages/Page.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tw::shell {
struct StartUpServices;
}

namespace tw::pages {

// The database page and start-up window: the database file's path and password.
class Form1 final : public Page {
    Q_OBJECT
  public:
    explicit Form1(Wizard& owner);

    // The start-up sequence; shows the page at its end unless it moved on to the table page.
    void Form_Load(const shell::StartUpServices& services);

    void PushButton1_Click(); // "Load Sample/Example Database"
    void PushButton3_Click(); // "Next >"
    void PushButton5_Click(); // "..."

    QLineEdit& Text1() const { return *text1_; }
    QLineEdit& Text2() const { return *text2_; }

  private:
    void Text1_Change();
    void Text2_Change();

    QGroupBox* frame1_;
    QLineEdit* text1_;
    QLineEdit* text2_;
    QPushButton* pushButton1_;
    QPushButton* pushButton3_;
    QPushButton* pushButton5_;
};

} // namespace tw::pages

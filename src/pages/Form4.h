#pragma once

#include "Page.h"
#include "split/SplitPage.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tw::pages {

class DataGrid;
class ProgressBar;

// The split options page: the separator and the label, "Finish" and the run's progress.
class Form4 final : public Page, public split::SplitPage {
    Q_OBJECT
  public:
    static constexpr auto defaultLabel = "SPLITCOLUMN";

    explicit Form4(Wizard& owner);

    void PushButton2_Click(); // "< Back"
    void PushButton4_Click(); // "Finish" / "Exit"

    // What the split run reads and sets.
    split::SplitChoices choices() const override;
    QString finishCaption() const override;
    void setFinishCaption(const QString& caption) override;
    void setRunning(bool running) override;
    void setProgressValue(double percent) override;
    void setProgressText(std::function<QString()> text) override;
    void bindGrid(std::shared_ptr<QAbstractItemModel> model) override;
    void unbindGrid() override;
    void restoreIfMinimised() override;
    bool yield() override;
    void endProgram() override;

    ProgressBar& ProgressBar1() const { return *progressBar1_; }
    DataGrid& DataGrid1() const { return *dataGrid1_; }

  private:
    QRadioButton* option1_;
    QLineEdit* text1_;
    QLineEdit* text2_;
    DataGrid* dataGrid1_;
    QRadioButton* option2_;
    QRadioButton* option3_;
    QRadioButton* option4_;
    QRadioButton* option5_;
    QPushButton* pushButton2_;
    QPushButton* pushButton4_;
    ProgressBar* progressBar1_;
    bool running_ = false;
};

} // namespace tw::pages

#pragma once

#include "classic/ConnectionString.h"
#include "engine/TableCatalogue.h"
#include "pages/Page.h"
#include "split/SplitChoices.h"
#include "split/SplitRun.h"
#include "split/SplitView.h"

class QAction;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tw::core {
class Action;
}

namespace tw::pages {

class DataGrid;
class ProgressBar;

// The split options page: the separator and the label, "Finish" and the run's progress. The
// run itself is the wizard's to plug in; the page shows its progress and, once it finished,
// the table, and turns "Finish" into "Exit".
class Form4 final : public Page, public split::SplitView {
    Q_OBJECT
  public:
    static constexpr auto defaultLabel = "SPLITCOLUMN";

    explicit Form4(Wizard& owner);

    void PushButton2_Click(); // "< Back"
    void PushButton4_Click(); // "Finish" / "Exit"

    split::SplitChoices choices() const;
    QString finishCaption() const;
    void setFinishCaption(const QString& caption);
    // Hourglass on, and Finish, Back, the options and text boxes disabled, while a run goes on.
    void setRunning(bool running);

    // What the split run shows.
    void setProgressValue(double percent) override;
    void setProgressText(std::function<QString()> text) override;
    bool yield() override;

    // "Undo the split of [table]": Ctrl+Z on the page and its context menu, offered after a
    // split that can be taken back; it asks first, and runs with the bar like the split.
    void undoLastSplit();
    QAction& undoAction() const { return *undoAction_; }

    ProgressBar& ProgressBar1() const { return *progressBar1_; }
    DataGrid& DataGrid1() const { return *dataGrid1_; }

  private:
    void splitAndShow(core::Action& action);
    void showTable(core::Action& action, const classic::DatabaseLocation& location,
                   const engine::TableRef& table);
    void offerUndo(const split::SplitOutcome& outcome, const classic::DatabaseLocation& location,
                   const QString& table);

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
    QAction* undoAction_;
    // The split the undo takes back: its database, even when the first page has been given
    // another one since, and its table as listed and as the engine named it in that run.
    classic::DatabaseLocation undoLocation_;
    QString undoTable_;
    engine::TableRef undoRef_;
    bool running_ = false;
};

} // namespace tw::pages

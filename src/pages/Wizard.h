#pragma once

#include "classic/ConnectionString.h"
#include "engine/TableCatalogue.h"
#include "pages/Globals.h"
#include "split/SplitRun.h"
#include "split/SplitUndoRun.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace tw::core {
class Action;
class ErrorReporter;
class UserMessages;
} // namespace tw::core

namespace tw::shell {
class Settings;
} // namespace tw::shell

namespace tw::pages {

class DatabaseFileDialog;
class Form1;
class Form2;
class Form3;
class Form4;

// What the pages need from outside: the wizard passes the real ones, tests their own.
struct WizardServices {
    shell::Settings& settings;
    core::ErrorReporter& reporter;
    core::UserMessages& messages;
    DatabaseFileDialog& fileDialog;
    QString programFolder; // the executable's folder, without a trailing separator
    std::function<void()> quitApplication;
    // The split that "Finish" runs; without one, "Finish" changes nothing.
    std::function<split::SplitOutcome(const split::SplitRequest&, split::SplitView&)> splitRun;
    // The undo that the options page offers after a split (Ctrl+Z and its context menu), and
    // the yes/no question it asks first; without them, no undo is offered.
    std::function<split::UndoOutcome(const engine::DatabaseAddress&, const engine::TableRef&,
                                     split::SplitView&)>
        undoRun = {};
    std::function<bool(const QString& question)> confirm = {};
};

// Owns the four pages: each is created the first time something asks for it and lives until
// the wizard is destroyed. Also owns what the pages share.
class Wizard {
  public:
    explicit Wizard(WizardServices services);
    ~Wizard();
    Wizard(const Wizard&) = delete;
    Wizard& operator=(const Wizard&) = delete;

    Form1& form1();
    Form2& form2();
    Form3& form3();
    Form4& form4();
    bool created(int page) const;

    // Every move between pages: shows `to` (step `showStep`), then hides `from` (the next
    // step), so that a page is always in view.
    void move(core::Action& action, int showStep, QWidget& from, QWidget& to);

    const WizardServices& services() const { return services_; }
    Globals& globals() { return globals_; }
    // Kept current by the database page's text boxes.
    classic::DatabaseLocation& location() { return location_; }

    // Lets the windows process pending events; false once the program is ending.
    bool yield();
    // Hides every page and quits; actions still running stop at their next yield.
    void endProgram();
    bool ending() const { return ending_; }

  private:
    WizardServices services_;
    Globals globals_;
    classic::DatabaseLocation location_;
    bool ending_ = false;
    std::unique_ptr<Form1> form1_;
    std::unique_ptr<Form2> form2_;
    std::unique_ptr<Form3> form3_;
    std::unique_ptr<Form4> form4_;
};

} // namespace tw::pages

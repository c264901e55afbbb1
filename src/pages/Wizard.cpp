/*
 * Holds the four pages, each built on its first request, and the program's end: endProgram sets
 * the ending flag that yield reports to long actions, and it hides the pages that exist.
 */
#include "pages/Wizard.h"

#include "core/Steps.h"
#include "pages/Form1.h"
#include "pages/Form2.h"
#include "pages/Form3.h"
#include "pages/Form4.h"

#include <QCoreApplication>

namespace tw::pages {

Wizard::Wizard(WizardServices services) : services_(std::move(services)) {}

// Later pages go first: they may hold grids over data the earlier ones opened.
Wizard::~Wizard() {
    form4_.reset();
    form3_.reset();
    form2_.reset();
    form1_.reset();
}

Form1& Wizard::form1() {
    if (!form1_)
        form1_ = std::make_unique<Form1>(*this);
    return *form1_;
}

Form2& Wizard::form2() {
    if (!form2_)
        form2_ = std::make_unique<Form2>(*this);
    return *form2_;
}

Form3& Wizard::form3() {
    if (!form3_)
        form3_ = std::make_unique<Form3>(*this);
    return *form3_;
}

Form4& Wizard::form4() {
    if (!form4_)
        form4_ = std::make_unique<Form4>(*this);
    return *form4_;
}

bool Wizard::created(int page) const {
    // Only pages 1 to 4 are known; any other number gives false.
    switch (page) {
    case 1:
        return form1_ != nullptr;
    case 2:
        return form2_ != nullptr;
    case 3:
        return form3_ != nullptr;
    case 4:
        return form4_ != nullptr;
    default:
        return false;
    }
}

void Wizard::move(core::Action& action, int showStep, QWidget& from, QWidget& to) {
    // Hiding is numbered two after showing, so a showStep of 5 shows at step 5 and hides at step
    // 7.
    action.step(showStep, [&] { to.show(); });
    action.step(showStep + 2, [&] { from.hide(); });
}

bool Wizard::yield() {
    // Once the program is ending, no more events are processed, so a running action's loop gets
    // false and stops without taking more input.
    if (!ending_)
        QCoreApplication::processEvents();
    return !ending_;
}

void Wizard::endProgram() {
    if (ending_)
        return;
    ending_ = true;
    for (QWidget* page : {static_cast<QWidget*>(form1_.get()), static_cast<QWidget*>(form2_.get()),
                          static_cast<QWidget*>(form3_.get()), static_cast<QWidget*>(form4_.get())})
        if (page)
            page->hide();
    if (services_.quitApplication)
        services_.quitApplication();
}

} // namespace tw::pages

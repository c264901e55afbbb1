/*
 * Runs the numbered steps of an action: each step, test or loop condition runs its body in a try
 * block. Every failure goes through report, which counts it, takes the current exception's
 * description and passes both to the reporter. The three entry points differ only in what they
 * return on failure: false, true and false.
 */
#include "core/Steps.h"

#include <exception>

#include <QCoreApplication>

namespace tw::core {

QString currentFailureDescription() {
    try {
        // Rethrows the exception in flight, so this may only be called from inside a catch
        // handler; with no active exception the rethrow ends the program.
        throw;
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QCoreApplication::translate("Tarrowind", "Unknown error");
    }
}

void Action::report(int number) {
    // The failure is counted before reporting, so it counts even if the reporter throws.
    ++failures_;
    const QString description = currentFailureDescription();
    try {
        reporter_.ErrorReport(procedurePath_, number, description);
    } catch (...) {
        // A report that cannot be shown must not take the action down with it.
    }
}

bool Action::step(int number, const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (...) {
        report(number);
        return false;
    }
}

bool Action::test(int number, const std::function<bool()>& condition) {
    try {
        return condition();
    } catch (...) {
        report(number);
        // A failed test counts as true, so the guarded branch still runs.
        return true;
    }
}

bool Action::loopWhile(int number, const std::function<bool()>& condition) {
    try {
        return condition();
    } catch (...) {
        report(number);
        // A failed loop condition returns false, so the loop ends instead of repeating the
        // failure.
        return false;
    }
}

} // namespace tw::core

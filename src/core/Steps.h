#pragma once

#include "core/ErrorReport.h"

#include <QString>
#include <functional>

namespace tw::core {

// One button action written as numbered steps. A step that throws is reported with its number
// and the action goes on with the next step; a branch's failed test counts as true; a loop's
// failed condition ends the loop. Reporting never throws out of the action.
//
//     Action next(procedure, reporter);
//     next.step(100, [&] { names = GetTableNames(...); });
//     if (next.test(102, [&] { return !names; })) { ... }
class Action {
  public:
    Action(QString procedurePath, ErrorReporter& reporter)
        : procedurePath_(std::move(procedurePath)), reporter_(reporter) {}

    // Runs one step; true when it succeeded.
    bool step(int number, const std::function<void()>& body);
    // A branch's test: a failure is reported and counts as true.
    bool test(int number, const std::function<bool()>& condition);
    // A loop's condition: a failure is reported and ends the loop.
    bool loopWhile(int number, const std::function<bool()>& condition);

    int failures() const { return failures_; }
    const QString& procedurePath() const { return procedurePath_; }

  private:
    void report(int number);

    QString procedurePath_;
    ErrorReporter& reporter_;
    int failures_ = 0;
};

// The description of the exception being handled, whatever its kind.
QString currentFailureDescription();

} // namespace tw::core

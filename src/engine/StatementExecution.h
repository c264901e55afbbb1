#pragma once

#include <QString>

namespace tw::engine {

// One statement of the engine's own text that changes the database, for the classic
// connection's Execute. The split never sends statement text; an engine offers this by deriving
// its Backend from it, and the classic connection refuses statements on the others.
class StatementExecution {
  public:
    virtual ~StatementExecution() = default;
    // Text after the first statement is refused, never run.
    virtual void execute(const QString& sql) = 0;
};

} // namespace tw::engine

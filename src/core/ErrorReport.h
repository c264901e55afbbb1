#pragma once

#include <QString>

namespace tw::core {

inline constexpr auto supportAddress = "support@corvatek.example";
inline constexpr auto errorReportTitle = "Application Error";

// The report's text: the description, CR LF, the procedure path, "at line " and the step
// number, CR, CR, and the request to e-mail a screenshot.
QString composeErrorReport(const QString& procedurePath, int step, const QString& description);

// Shows one failure of a numbered step and returns when the person has closed it.
class ErrorReporter {
  public:
    virtual ~ErrorReporter() = default;
    virtual void ErrorReport(const QString& procedurePath, int step,
                             const QString& description) = 0;
};

} // namespace tw::core

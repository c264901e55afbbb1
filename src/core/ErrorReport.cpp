#include "ErrorReport.h"

namespace tw::core {

QString composeErrorReport(const QString& procedurePath, int step, const QString& description) {
    return description + QStringLiteral("\r\n") + procedurePath + QStringLiteral("at line ") +
           QString::number(step) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") +
           QLatin1String(supportAddress);
}

} // namespace tw::core

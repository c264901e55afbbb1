/*
 * Assembles the error report text: the description, the procedure path and step, then the request
 * to send a screenshot. Only the two fixed phrases pass through translation, and the CR and LF
 * separators are fixed characters.
 */
#include "core/ErrorReport.h"

#include <QCoreApplication>

namespace tw::core {

QString composeErrorReport(const QString& procedurePath, int step, const QString& description) {
    return description + QStringLiteral("\r\n") + procedurePath +
           QCoreApplication::translate("Tarrowind", "at line ") + QString::number(step) +
           QStringLiteral("\r\r") +
           QCoreApplication::translate("Tarrowind", "Please email screenshot of this message to ") +
           QLatin1String(supportAddress);
}

} // namespace tw::core

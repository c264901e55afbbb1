/*
 * Turns a cell value into display text. Null becomes empty text, booleans become True or False,
 * and floating numbers use their shortest form. Date-times use the yyyy-MM-dd HH:mm:ss pattern,
 * GUIDs are upper-case with braces, and any other type uses QVariant's own conversion.
 */
#include "ValueText.h"

#include <QDateTime>
#include <QUuid>

namespace tw::data {

QString valueText(const QVariant& value) {
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
        // The shortest form that reads back to the same double, so 0.1 prints as "0.1" rather than
        // a long expansion.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Float:
        return QString::number(double(value.toFloat()), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        // A date without a time gets a midnight time, so it has the same shape as a date-time
        // value.
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    case QMetaType::QUuid:
        return value.toUuid().toString(QUuid::WithBraces).toUpper();
    default:
        return value.toString();
    }
}

} // namespace tw::data

#include "ValueText.h"

#include <QDateTime>
#include <QUuid>

#include <cmath>

namespace tw::data {

namespace {

// Plain positional notation for every ordinary magnitude (no "1e+06" for a million); the
// exponent form only where the digits would run to dozens of zeros.
QString numberText(double number, bool single = false) {
    const double magnitude = std::fabs(number);
    const bool ordinary = magnitude == 0.0 || (magnitude >= 1e-7 && magnitude < 1e21);
    const char format = ordinary ? 'f' : 'g';
    const QLocale c = QLocale::c();
    // A single-precision number reads back exactly from fewer digits than its double form.
    return single ? c.toString(float(number), format, QLocale::FloatingPointShortest)
                  : c.toString(number, format, QLocale::FloatingPointShortest);
}

} // namespace

QString valueText(const QVariant& value) {
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
        return numberText(value.toDouble());
    case QMetaType::Float:
        return numberText(double(value.toFloat()), true);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    case QMetaType::QUuid:
        return value.toUuid().toString(QUuid::WithBraces).toUpper();
    default:
        return value.toString();
    }
}

} // namespace tw::data

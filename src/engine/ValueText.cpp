#include "engine/ValueText.h"

#include <QDateTime>
#include <QUuid>

#include <array>
#include <charconv>
#include <cmath>

namespace tw::engine {

namespace {

// Plain positional notation for every ordinary magnitude (no "1e+06" for a million); the
// exponent form only where the digits would run to dozens of zeros.
template <typename Number> QString numberText(Number number) {
    // Spelled as PostgreSQL and JavaScript spell them, the same from every engine.
    if (std::isnan(number))
        return QStringLiteral("NaN");
    if (std::isinf(number))
        return number > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double magnitude = std::fabs(double(number));
    const bool ordinary = magnitude == 0.0 || (magnitude >= 1e-7 && magnitude < 1e21);
    // to_chars without a precision gives the fewest digits that read back as the same number,
    // for a float as a float.
    std::array<char, 512> digits{};
    const auto result =
        std::to_chars(digits.data(), digits.data() + digits.size(), number,
                      ordinary ? std::chars_format::fixed : std::chars_format::scientific);
    return QString::fromLatin1(digits.data(), result.ptr - digits.data());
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
        return numberText(value.toFloat());
    case QMetaType::QDateTime: {
        // A fraction of a second rounds to the nearest second, as Access and its other readers
        // show a time; the value itself keeps it.
        const QDateTime when = value.toDateTime();
        return when
            .addMSecs(when.time().msec() >= 500 ? 1000 - when.time().msec() : -when.time().msec())
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    case QMetaType::QUuid:
        return value.toUuid().toString(QUuid::WithBraces).toUpper();
    default:
        return value.toString();
    }
}

} // namespace tw::engine

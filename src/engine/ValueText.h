#pragma once

#include <QString>
#include <QVariant>

namespace tw::engine {

// The text form of a value: text as it is; numbers in the shortest form that reads back
// exactly, with "." as the decimal point (Infinity, -Infinity and NaN for those); dates as
// "YYYY-MM-DD HH:MM:SS"; yes/no as "True"/"False"; Null as the empty text.
QString valueText(const QVariant& value);

} // namespace tw::engine

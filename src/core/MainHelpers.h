#pragma once

#include <QString>
#include <QVariant>

namespace tw::core {

// True when the modification time of the path can be read; never throws, never reports.
bool FileExists(const QString& path);

// The default when the value is Null, otherwise the value itself.
QVariant NullToDefault(const QVariant& value, const QVariant& defaultValue);

} // namespace tw::core

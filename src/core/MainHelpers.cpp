/*
 * File and value helpers: a file check that requires a readable modification time, and the swap of
 * a default in for a null variant.
 */
#include "core/MainHelpers.h"

#include <QFileInfo>

namespace tw::core {

bool FileExists(const QString& path) {
    // An empty path returns false before QFileInfo is consulted.
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.lastModified().isValid();
}

QVariant NullToDefault(const QVariant& value, const QVariant& defaultValue) {
    return value.isNull() ? defaultValue : value;
}

} // namespace tw::core

#pragma once

#include "Checksum.h"

#include <QString>

// Paths of the Access files under tests/data/access (read-only: copy before writing).
inline QString accessFile(const QString& relative) {
    return QStringLiteral(TARROWIND_TESTDATA "/access/") + relative;
}

inline QByteArray fileChecksum(const QString& path) {
    return fixture::checksum(path);
}

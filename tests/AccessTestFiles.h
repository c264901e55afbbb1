#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QString>

// Paths of the Access files under tests/data and a checksum to prove that reading changed nothing.
inline QString accessFile(const QString& relative) {
    return QStringLiteral(TARROWIND_TESTDATA "/access/") + relative;
}

inline QByteArray fileChecksum(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

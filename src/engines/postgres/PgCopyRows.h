#pragma once

// The pieces of rows in PostgreSQL's binary COPY format, for PgConnection::copyIn: big-endian
// counts and lengths, -1 for a Null.
#include <QByteArray>
#include <QtEndian>

namespace tw::pg {

inline void appendBigEndian16(QByteArray& out, quint16 value) {
    const quint16 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&big), 2);
}

inline void appendBigEndian32(QByteArray& out, qint32 value) {
    const qint32 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&big), 4);
}

inline void appendField(QByteArray& out, const char* data, qsizetype size) {
    appendBigEndian32(out, qint32(size));
    out.append(data, size);
}

} // namespace tw::pg

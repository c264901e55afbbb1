/*
 * Registers the Access engine under its name with a sniff of the file's head. The sniff compares
 * the 15 bytes at offset 4 with the Jet and ACE signatures, and the engine opens through
 * openAccessFile.
 */
#include "engines/access/AccessEngine.h"

#include "engines/access/AccessBackend.h"

namespace tw::access {

engine::Engine accessEngine() {
    return {QLatin1String(accessEngineName),
            [](const QByteArray& head) {
                const QByteArray engine = head.mid(4, 15);
                return head.size() >= 0x15 && (engine == QByteArrayLiteral("Standard Jet DB") ||
                                               engine == QByteArrayLiteral("Standard ACE DB"));
            },
            {},
            openAccessFile};
}

} // namespace tw::access

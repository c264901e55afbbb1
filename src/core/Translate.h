#pragma once

#include <QCoreApplication>
#include <QString>

namespace tw::core {

// Every text a user reads is written once, in English, marked for lupdate with
// QT_TRANSLATE_NOOP("Tarrowind", ...) or passed to QCoreApplication::translate("Tarrowind", ...)
// where it is written; texts kept in constants are translated here where they are shown.
// Without a translation loaded the English text comes back unchanged.
inline QString translated(const char* text) {
    return QCoreApplication::translate("Tarrowind", text);
}

} // namespace tw::core

#pragma once

#include <QtGlobal>

namespace tw::shell {

// Caption of every page and title of every message box shown without a title of its own.
inline constexpr auto applicationTitle = QT_TRANSLATE_NOOP("Tarrowind", "Tarrowind");

} // namespace tw::shell

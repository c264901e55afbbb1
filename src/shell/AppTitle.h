#pragma once

namespace tw::shell {

// Caption of every page and title of every message box shown without a title of its own.
inline constexpr auto applicationTitle = "Tarrowind";

} // namespace tw::shell

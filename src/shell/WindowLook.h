#pragma once

#include <QCursor>
#include <QString>
#include <optional>

class QWidget;

namespace tw::shell {

inline constexpr auto handCursorFile = "/HAND-M.CUR";
inline constexpr auto skinFile = "/x/o.cjs";

// Places the window's outer frame in the middle of its whole screen, without clamping.
void CenterForm(QWidget& form);

// The form, and its option buttons, check boxes, frames and labels, take the button-face colour.
void UseSystemColors(QWidget& form);

// With the skin file beside the program, the database page takes the system colours.
void ApplySkin(QWidget& form1, const QString& programFolder);

// The hand cursor beside the program, or nothing when it is missing or unreadable.
std::optional<QCursor> loadHandCursor(const QString& programFolder);

} // namespace tw::shell

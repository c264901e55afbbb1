#pragma once

#include <QCursor>
#include <QString>
#include <optional>

class QColor;
class QWidget;

namespace tw::shell {

inline constexpr auto handCursorFile = "/HAND-M.CUR";
inline constexpr auto skinFile = "/x/o.cjs";

// The widget fills its background with the colour, through the role it fills from: the button
// role for buttons of every kind (check boxes and option buttons too), the window role for the
// rest.
void fillBackground(QWidget& widget, const QColor& colour);

// Places the window's outer frame in the middle of the whole primary screen, without clamping:
// a window larger than the screen gets a negative left or top edge.
void CenterForm(QWidget& form);

// The form, and its option buttons, check boxes, frames and labels, take the platform's
// button-face colour. Other controls, and the parts inside composite controls, keep theirs.
void UseSystemColors(QWidget& form);

// With the skin file beside the program: the database page takes the system colours, then the
// skin (a Qt style sheet) when the file holds one. A missing or unusable skin changes nothing
// more and is not reported.
void ApplySkin(QWidget& form1, const QString& programFolder);

// The hand cursor beside the program, with its hot spot; nothing when it is missing or is not
// a cursor file that can be read.
std::optional<QCursor> loadHandCursor(const QString& programFolder);

} // namespace tw::shell

#pragma once

#include <QIcon>
#include <QPixmap>

namespace tw::shell {

// The program's icon: a table card whose one column is cut into three.
QPixmap applicationIconPixmap(int side);

// The same picture in the sizes title bars, task bars and docks ask for.
QIcon applicationIcon();

} // namespace tw::shell

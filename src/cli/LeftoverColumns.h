#pragma once

#include <QStringList>
#include <QTextStream>

namespace tw::cli {

// Label columns of higher numbers keep an earlier run's values next to this run's; the split
// and the dry run both name them.
void printLeftover(const QStringList& leftover, QTextStream& out);

} // namespace tw::cli

#pragma once

#include <QString>

namespace tw::shell {

// The folder the shipped files (hand cursor, skin, splash pictures, sample database) are read
// from, without a trailing separator. A build tree or a copied program keeps them beside the
// executable; an installed program keeps them in its data folder, given relative to the
// executable's folder ("../share/tarrowind"), so an installation moved elsewhere as a whole
// still finds them. The executable's folder wins when it holds any of the files.
QString programFolder(const QString& executableFolder, const QString& installedDataFolder);

} // namespace tw::shell

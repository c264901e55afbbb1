/*
 * Chooses the folder holding the shipped files: the executable's folder when any one of four names
 * exists there. Otherwise it uses the installed data folder if that is a directory, and falls back
 * to the executable's folder again.
 */
#include "shell/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

namespace tw::shell {

namespace {

bool holdsShippedFiles(const QString& folder) {
    static const char* const names[] = {"HAND-M.CUR", "x", "Splash", "Samples"};
    for (const char* name : names)
        if (QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(name)))
            return true;
    return false;
}

} // namespace

QString programFolder(const QString& executableFolder, const QString& installedDataFolder) {
    const QString beside = QDir::cleanPath(executableFolder);
    if (installedDataFolder.isEmpty() || holdsShippedFiles(beside))
        return beside;
    const QString installed = QDir::cleanPath(QDir(beside).filePath(installedDataFolder));
    return QFileInfo(installed).isDir() ? installed : beside;
}

} // namespace tw::shell

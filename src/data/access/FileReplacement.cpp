/*
 * Makes a whole copy of a database beside it for a writer to change, then puts the copy in place
 * with one rename. The constructor takes the Access lock file first and only then copies. commit
 * renames the copy over the file and, outside Windows, syncs the folder. The destructor removes
 * the copy unless it was committed, and removes the lock if it was taken. The copy is named "."
 * plus the file name plus ".tarrowind-new" in the same folder, so the rename stays within one
 * directory.
 */
#include "FileReplacement.h"

#include "../EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cstdio>
#include <filesystem>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tw::data::access {

namespace {

// Copying goes in 1 MiB reads, so memory use stays the same whatever the file size.
constexpr qint64 copyChunk = qint64(1) << 20;
constexpr int lockNameLength = 32; // each name in an Access lock record

[[noreturn]] void fail(const QString& text) {
    throw EngineError(ErrorNumber::CannotOpen, text);
}

QString nameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

#ifndef Q_OS_WIN
void syncPath(const QString& path, bool directory) {
    // A path that cannot be opened is simply not synced; no error is raised.
    const int fd =
        ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
#endif

} // namespace

QString FileReplacement::lockPathFor(const QString& path) {
    const QFileInfo info(path);
    // The suffix test ignores case: Data.ACCDB gives Data.laccdb, a.b.mdb gives a.b.ldb, and a
    // name without a suffix keeps all of it, so db gives db.ldb.
    const QString suffix = info.suffix().compare(QLatin1String("accdb"), Qt::CaseInsensitive) == 0
                               ? QStringLiteral(".laccdb")
                               : QStringLiteral(".ldb");
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(base + suffix);
}

FileReplacement::FileReplacement(const QString& path)
    : path_(path), lockPath_(lockPathFor(path)),
      copyPath_(QFileInfo(path).dir().filePath(QStringLiteral(".") + nameOf(path) +
                                               QStringLiteral(".tarrowind-new"))) {
    // The lock is taken before the copy is made, so a second writer that respects the lock cannot
    // copy the same file at the same time.
    takeLock();
    try {
        makeCopy();
    } catch (...) {
        QFile::remove(copyPath_);
        QFile::remove(lockPath_);
        throw;
    }
}

FileReplacement::~FileReplacement() {
    // Until commit succeeds, the copy is discarded and the database is never written.
    if (!committed_)
        QFile::remove(copyPath_);
    if (locked_)
        QFile::remove(lockPath_);
}

void FileReplacement::takeLock() {
    QFile lock(lockPath_);
    // NewOnly makes the open fail if the lock appears between the exists() check and the open, so
    // two writers cannot both take it.
    if (lock.exists() || !lock.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // An existing lock means FileInUse; any other failure to create it, such as a folder
        // without write rights, means CannotOpen.
        if (lock.exists())
            throw EngineError(
                ErrorNumber::FileInUse,
                QStringLiteral("'%1' may be open in another program: its lock file '%2' is "
                               "there. Close that program and try again. If no program uses "
                               "the database, the lock file was left by a crash and can be "
                               "deleted. Nothing was changed.")
                    .arg(nameOf(path_), nameOf(lockPath_)));
        fail(QStringLiteral("The lock file '%1' cannot be created beside the database: %2. "
                            "Nothing was changed.")
                 .arg(nameOf(lockPath_), lock.errorString()));
    }
    // Set as soon as the file exists, so the destructor removes the lock whatever happens
    // afterwards.
    locked_ = true;
    // One record as Access writes it: the computer's name and the user's, 32 bytes each.
    QByteArray record = QSysInfo::machineHostName().toLatin1().left(lockNameLength - 1);
    record.resize(lockNameLength, '\0');
    QByteArray user("Admin");
    user.resize(lockNameLength, '\0');
    lock.write(record + user);
}

void FileReplacement::makeCopy() {
    QFile source(path_);
    if (!source.open(QIODevice::ReadOnly))
        fail(QStringLiteral("The file '%1' cannot be opened: %2")
                 .arg(nameOf(path_), source.errorString()));
    // A copy left by a run that was killed is ours (we hold the lock): start afresh.
    QFile::remove(copyPath_);
    QFile copy(copyPath_);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        fail(QStringLiteral("The folder of '%1' does not let this program write a new copy of "
                            "the database beside it (%2). Nothing was changed.")
                 .arg(nameOf(path_), copy.errorString()));
    QByteArray chunk;
    // read() returns empty both at end of file and on error; the check after the loop tells the
    // two apart.
    while (!(chunk = source.read(copyChunk)).isEmpty())
        if (copy.write(chunk) != chunk.size())
            fail(QStringLiteral("The copy of '%1' could not be written: %2. Nothing was "
                                "changed.")
                     .arg(nameOf(path_), copy.errorString()));
    if (source.error() != QFileDevice::NoError)
        fail(QStringLiteral("The file '%1' could not be read: %2")
                 .arg(nameOf(path_), source.errorString()));
#ifndef Q_OS_WIN
    // The new file takes the old one's place, so it keeps its permissions and owner.
    struct stat original {};
    // The copy is created with default permissions; the original's mode is applied so that the
    // replaced file keeps the same access rights.
    if (::fstat(source.handle(), &original) != 0 || ::fchmod(copy.handle(), original.st_mode) != 0)
        fail(QStringLiteral("The permissions of '%1' cannot be kept. Nothing was changed.")
                 .arg(nameOf(path_)));
    struct stat made {};
    // fchown is called only when the owner or group differ. If it fails, the copy is refused
    // rather than putting a file with another owner in the original's place.
    if (::fstat(copy.handle(), &made) == 0 &&
        (made.st_uid != original.st_uid || made.st_gid != original.st_gid) &&
        ::fchown(copy.handle(), original.st_uid, original.st_gid) != 0)
        fail(QStringLiteral("'%1' belongs to another user or group, which a changed copy "
                            "could not keep. Nothing was changed.")
                 .arg(nameOf(path_)));
#else
    copy.setPermissions(source.permissions());
#endif
}

void FileReplacement::commit() {
    std::error_code error;
    // std::filesystem::rename replaces an existing target. Passing UTF-16 paths keeps non-ASCII
    // file names intact.
    std::filesystem::rename(std::filesystem::path(copyPath_.toStdU16String()),
                            std::filesystem::path(path_.toStdU16String()), error);
    if (error)
        fail(QStringLiteral("The changed copy could not replace '%1': %2. The file was left "
                            "as it was.")
                 .arg(nameOf(path_), QString::fromStdString(error.message())));
    // Marked right after the rename, so the destructor no longer tries to remove a copy that now
    // is the database.
    committed_ = true;
#ifndef Q_OS_WIN
    // The rename itself must reach the disk too.
    syncPath(QFileInfo(path_).absolutePath(), true);
#endif
}

} // namespace tw::data::access

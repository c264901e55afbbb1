/*
 * Replaces a database file in one step. The constructor takes the lock and records the target's
 * device, inode and size. It then checks free space and writes a full copy beside the target, with
 * the same owner, mode and attributes. commit closes the copy and checks that the target is still
 * the same file with one name. It then optionally hard-links the old file as a backup, renames the
 * copy over the target and syncs the folder. Until committed_ is set the destructor deletes the
 * copy, and it always releases the lock after that.
 */
#include "engines/access/file/FileReplacement.h"

#include "engine/EngineError.h"
#include "engines/access/file/FileIo.h"
#include "engines/access/file/FileMetadata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace tw::access {

namespace {

// Reads and writes move 1 MiB at a time, so a 2.5 MiB file takes three reads plus one that returns
// 0.
constexpr std::size_t copyChunk = std::size_t(1) << 20;

[[noreturn]] void fail(const QString& text) {
    throw engine::EngineError(engine::ErrorNumber::CannotOpen, text);
}

QString nameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// One decimal place: 1572864 bytes becomes "1.5".
QString megabytes(std::uint64_t bytes) {
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

// Other hard links would keep the old inode, and the old content, after the rename, so any link
// count above one refuses.
void checkOneName(const struct stat& file, const QString& name) {
    if (file.st_nlink > 1)
        throw engine::EngineError(
            engine::ErrorNumber::NotSupported,
            QStringLiteral("'%1' has %2 names (hard links). The change is made on "
                           "a copy that replaces the file, so only this name "
                           "would get it and the others would keep the old "
                           "content. Remove the other names, or split a copy. "
                           "Nothing was changed.")
                .arg(name)
                .arg(file.st_nlink));
}

} // namespace

QString FileReplacement::lockPathFor(const QString& path) {
    const QFileInfo info(path);
    // Only an .accdb suffix, in any case, gets .laccdb; every other suffix, .mdb included, gets
    // .ldb.
    const QString suffix = info.suffix().compare(QLatin1String("accdb"), Qt::CaseInsensitive) == 0
                               ? QStringLiteral(".laccdb")
                               : QStringLiteral(".ldb");
    // completeBaseName drops only the last suffix, so "a.b.mdb" gives "a.b.ldb"; a name with no
    // suffix keeps its whole name, so "db" gives "db.ldb".
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(base + suffix);
}

QString FileReplacement::targetOf(const QString& path) {
    // realpath resolves every link and relative part; a missing file or a dangling link fails here
    // with its errno.
    char* resolved = ::realpath(encoded(path).constData(), nullptr);
    if (!resolved)
        fail(QStringLiteral("The file '%1' cannot be opened: %2")
                 .arg(nameOf(path), ioReason(errno)));
    const QString target = QFile::decodeName(resolved);
    std::free(resolved);
    struct stat file {};
    if (::stat(encoded(target).constData(), &file) != 0)
        fail(QStringLiteral("The file '%1' cannot be opened: %2")
                 .arg(nameOf(path), ioReason(errno)));
    if (!S_ISREG(file.st_mode))
        throw engine::EngineError(
            engine::ErrorNumber::NotSupported,
            QStringLiteral("'%1' is not a regular file, so it cannot be changed "
                           "in place. Nothing was changed.")
                .arg(nameOf(path)));
    checkOneName(file, nameOf(path));
    // access checks only write permission, with the real user and group IDs; the folder must still
    // let the copy be created later.
    if (::access(encoded(target).constData(), W_OK) != 0)
        throw engine::EngineError(engine::ErrorNumber::ReadOnly,
                                  QStringLiteral("'%1' cannot be changed: %2. Nothing was changed.")
                                      .arg(nameOf(path), ioReason(errno)));
    return target;
}

// The copy gets a dot-prefixed name in the target's own folder, so the final rename stays within
// one folder and one file system.
FileReplacement::FileReplacement(const QString& path, const QString& target, std::uint64_t growth)
    : target_(target),
      copyPath_(QFileInfo(target).dir().filePath(QStringLiteral(".") + nameOf(target) +
                                                 QStringLiteral(".tarrowind-new"))) {
    const QString lockPath = lockPathFor(target_);
    // Beside the name given, in its folder with that folder's own links resolved.
    const QString givenLock = QDir(QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath())
                                  .filePath(nameOf(lockPathFor(path)));
    // When `path` reaches the target through a link from elsewhere, a lock file beside that name
    // refuses the change too, though the lock is taken only beside the target.
    if (givenLock != lockPath)
        LockFile::refuseIfPresent(givenLock, nameOf(path));
    lock_ = std::make_unique<LockFile>(lockPath, nameOf(target_));
    // A copy left by a run that died is ours (we hold the lock), and its room is the copy's.
    ::unlink(encoded(copyPath_).constData());
    struct stat file {};
    // Identity and size are read only once the lock is held; commit compares against them to
    // detect a replaced file.
    if (::stat(encoded(target_).constData(), &file) != 0)
        fail(QStringLiteral("The file '%1' cannot be opened: %2")
                 .arg(nameOf(target_), ioReason(errno)));
    checkOneName(file, nameOf(target_));
    device_ = file.st_dev;
    inode_ = file.st_ino;
    size_ = std::uint64_t(file.st_size);
    // Room is needed for the whole copy plus `growth`: a 100 MB file with 5 MB growth needs 105 MB
    // free.
    checkRoom(size_ + growth);
    // A constructor that throws runs no destructor, so a half-made copy is closed and removed
    // here, while the already-built lock_ member still releases the lock.
    try {
        makeCopy();
    } catch (...) {
        if (copyFd_ >= 0)
            ::close(copyFd_);
        copyFd_ = -1;
        ::unlink(encoded(copyPath_).constData());
        throw;
    }
}

FileReplacement::~FileReplacement() {
    if (copyFd_ >= 0)
        ::close(copyFd_);
    // After a successful rename the copy path no longer names anything, so nothing is unlinked.
    if (!committed_)
        ::unlink(encoded(copyPath_).constData());
    lock_.reset(); // the copy goes before the lock
}

void FileReplacement::checkRoom(std::uint64_t needed) const {
    struct statvfs disk {};
    if (::statvfs(encoded(QFileInfo(target_).absolutePath()).constData(), &disk) != 0)
        return; // the writes themselves are checked
    // f_bavail counts blocks free to unprivileged processes, in f_frsize units: 1000 blocks of
    // 4096 bytes give 4096000 bytes.
    const std::uint64_t available = std::uint64_t(disk.f_bavail) * std::uint64_t(disk.f_frsize);
    if (available < needed)
        throw engine::EngineError(
            engine::ErrorNumber::CannotOpen,
            QStringLiteral("There is not enough room on the disk of '%1': the "
                           "change needs %2 MB (a copy of the file and room for "
                           "it to grow), and %3 MB are free. Nothing was "
                           "changed.")
                .arg(nameOf(target_), megabytes(needed), megabytes(available)));
}

void FileReplacement::makeCopy() {
    const int source = ::open(encoded(target_).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        fail(QStringLiteral("The file '%1' cannot be opened: %2")
                 .arg(nameOf(target_), ioReason(errno)));
    try {
        // O_EXCL with O_NOFOLLOW fails if anything, a link included, already has the name. Mode
        // 0600 keeps the copy private until carryMetadata sets the real mode.
        copyFd_ = ::open(encoded(copyPath_).constData(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (copyFd_ < 0)
            fail(QStringLiteral("The folder of '%1' does not let this program write a new "
                                "copy of the database beside it (%2). Nothing was changed.")
                     .arg(nameOf(target_), ioReason(errno)));
        // Before the bytes: a file whose permissions cannot be kept is refused at once.
        carryMetadata(source, copyFd_, nameOf(target_));
        copyBytes(source);
    } catch (...) {
        ::close(source);
        throw;
    }
    ::close(source);
}

void FileReplacement::copyBytes(int source) {
    const QString copyName = nameOf(copyPath_);
    std::vector<char> chunk(copyChunk);
    std::uint64_t offset = 0;
    for (;;) {
        // Reading stops only when pread returns 0 at end of file; a short read just advances the
        // offset by what came back.
        const ssize_t got = ::pread(source, chunk.data(), chunk.size(), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(QStringLiteral("The file '%1' could not be read: %2")
                     .arg(nameOf(target_), ioReason(errno)));
        if (got == 0)
            break;
        writeFully(copyFd_, offset, chunk.data(), std::size_t(got), copyName);
        offset += std::uint64_t(got);
    }
    // No sync here: the writer's own sync of this descriptor at the end covers these bytes.
    struct stat made {};
    // Both the bytes copied and the copy's size on disk must equal the size read in the
    // constructor, so a file that grew or shrank during the copy fails here.
    if (offset != size_ || ::fstat(copyFd_, &made) != 0 || std::uint64_t(made.st_size) != size_)
        fail(QStringLiteral("The copy of '%1' came out with another size than the file (the "
                            "file changed while it was copied?). Nothing was changed.")
                 .arg(nameOf(target_)));
}

void FileReplacement::checkStillOneName() const {
    struct stat file {};
    // The same path with another device or inode means the file was replaced or recreated, and
    // committing would replace content the copy was not made from.
    if (::stat(encoded(target_).constData(), &file) != 0 || file.st_dev != device_ ||
        file.st_ino != inode_)
        fail(QStringLiteral("'%1' was replaced or removed by another program during the "
                            "change; the change was not saved.")
                 .arg(nameOf(target_)));
    // A hard link added during the change is refused too.
    checkOneName(file, nameOf(target_));
}

std::optional<QString> FileReplacement::linkOriginal() const {
    struct stat found {};
    // lstat does not follow links, so only a regular file with one name may be replaced as the
    // backup; a folder, a link or a multiply linked file is left and reported.
    if (::lstat(encoded(keptAs_).constData(), &found) == 0 &&
        (!S_ISREG(found.st_mode) || found.st_nlink != 1))
        return QStringLiteral("\"%1\" is there already and is not a backup of ours; it is left "
                              "alone.")
            .arg(nameOf(keptAs_));
    // A second name first, then a rename over the older backup: either one stays whole.
    const QString fresh = keptAs_ + QStringLiteral(".tarrowind-new");
    ::unlink(encoded(fresh).constData());
    // A leftover temporary name is cleared first. link then gives the current target inode a
    // second name, which keeps it alive after the copy is renamed over the target.
    if (::link(encoded(target_).constData(), encoded(fresh).constData()) != 0)
        return QStringLiteral("the file system did not give the file a second name (%1).")
            .arg(ioReason(errno));
    // The rename replaces an older backup in one step; on failure the temporary name is removed
    // and the old backup stays.
    if (::rename(encoded(fresh).constData(), encoded(keptAs_).constData()) != 0) {
        const int error = errno;
        ::unlink(encoded(fresh).constData());
        return QStringLiteral("the backup could not take its name (%1).").arg(ioReason(error));
    }
    return std::nullopt;
}

void FileReplacement::commit() {
    // The handle is cleared before closing, so the destructor never closes it a second time, even
    // when closeChecked throws.
    const int copy = copyFd_;
    copyFd_ = -1;
    closeChecked(copy, nameOf(copyPath_));
    checkStillOneName();
    // The backup is linked after the identity check and before the rename, while the target still
    // has the old content; any problem is kept, not thrown.
    if (!keptAs_.isEmpty())
        backupProblem_ = linkOriginal();
    // If this rename fails, committed_ stays false and the destructor removes the copy, leaving
    // the target untouched.
    if (::rename(encoded(copyPath_).constData(), encoded(target_).constData()) != 0)
        fail(QStringLiteral("The changed copy could not replace '%1': %2. The file was left "
                            "as it was.")
                 .arg(nameOf(target_), ioReason(errno)));
    committed_ = true;
    // The rename itself must reach the disk too; the change is in the file whatever this says.
    try {
        syncFolder(QFileInfo(target_).absolutePath());
    } catch (const engine::EngineError& error) {
        // Only an EngineError from the sync is rewrapped, with the NotDurable number, which sets
        // it apart from failures that left the file unchanged.
        throw engine::EngineError(
            engine::ErrorNumber::NotDurable,
            QStringLiteral("'%1' was changed, but the change may not be on disk "
                           "yet: %2")
                .arg(nameOf(target_), error.description()));
    }
}

} // namespace tw::access

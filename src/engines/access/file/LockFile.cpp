#include "engines/access/file/LockFile.h"

#include "engine/EngineError.h"
#include "engines/access/file/FileIo.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::access {

namespace {

constexpr int nameLength = 32; // each name in an Access lock record
constexpr int attempts = 3;    // a lock that keeps changing under us is another run's

// One record as Access writes it: the computer's name and the user's, 32 bytes each. The
// user's name is ours, so that a lock file of ours is told from one of Access.
QByteArray ourRecord() {
    QByteArray machine = QSysInfo::machineHostName().toLatin1().left(nameLength - 1);
    machine.resize(nameLength, '\0');
    QByteArray user("Tarrowind");
    user.resize(nameLength, '\0');
    return machine + user;
}

QString nameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

bool holdWholeFile(int fd) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    // Bound to this descriptor, not to the process: a second writer in the same process
    // sees the lock as held too.
    return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
#else
    return ::fcntl(fd, F_SETLK, &range) == 0;
#endif
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

[[noreturn]] void refuseForeign(const QString& path, const QString& database) {
    throw engine::EngineError(
        engine::ErrorNumber::FileInUse,
        QStringLiteral("'%1' may be open in another program: its lock file '%2' "
                       "is there. Close that program and try again. If no "
                       "program uses the database, the lock file was left by a "
                       "crash and can be deleted. Nothing was changed.")
            .arg(database, nameOf(path)));
}

// Makes `fd` ours: our byte-range lock on it, then our record in it. Throws, leaving `fd`
// open for the caller to close.
void makeOurs(int fd, const QString& shown) {
    if (!holdWholeFile(fd))
        throw engine::EngineError(engine::ErrorNumber::CannotOpen,
                                  QStringLiteral("The lock file '%1' cannot be locked: %2. "
                                                 "Nothing was changed.")
                                      .arg(shown, ioReason(errno)));
    const QByteArray record = ourRecord();
    writeFully(fd, 0, record.constData(), std::size_t(record.size()), shown);
}

// The lock file made whole before it has its name: unnamed in the database's folder, locked
// and written, then named (which fails, as O_EXCL does, where a file has the name). A kill at
// any moment leaves no lock file or a whole one of ours, which the next run removes. -1 with
// errno EEXIST: a file has the name; -1 with another errno: the file system cannot do it.
int createWhole(const QByteArray& encoded, const QString& shown) {
#ifdef O_TMPFILE
    const QByteArray folder =
        QFile::encodeName(QFileInfo(QFile::decodeName(encoded)).absolutePath());
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    try {
        makeOurs(fd, shown);
    } catch (...) {
        ::close(fd);
        throw;
    }
    const QByteArray unnamed = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD, encoded.constData(), AT_SYMLINK_FOLLOW) ==
        0)
        return fd;
    const int reason = errno;
    ::close(fd);
    errno = reason;
    return -1;
#else
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// The lock file named first and then made ours, where the file system keeps no unnamed file:
// until the record is written it is not recognisably ours, so nobody removes it (and a kill
// in between leaves it to be refused as another program's). -1 with errno where it cannot be
// created.
int createNamed(const QByteArray& encoded, const QString& shown) {
    const int fd =
        ::open(encoded.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    try {
        makeOurs(fd, shown);
    } catch (...) {
        ::unlink(encoded.constData());
        ::close(fd);
        throw;
    }
    return fd;
}

int create(const QByteArray& encoded, const QString& shown) {
    const int fd = createWhole(encoded, shown);
    return fd >= 0 || errno == EEXIST ? fd : createNamed(encoded, shown);
}

} // namespace

void LockFile::refuseIfPresent(const QString& path, const QString& database) {
    struct stat found {};
    if (::lstat(QFile::encodeName(path).constData(), &found) == 0)
        refuseForeign(path, database);
}

LockFile::LockFile(const QString& path, const QString& database)
    : path_(path), database_(database) {
    const QByteArray encoded = QFile::encodeName(path_);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        fd_ = create(encoded, nameOf(path_));
        if (fd_ >= 0)
            return;
        if (errno != EEXIST)
            throw engine::EngineError(
                engine::ErrorNumber::CannotOpen,
                QStringLiteral("The lock file '%1' cannot be created beside the "
                               "database: %2. Nothing was changed.")
                    .arg(nameOf(path_), ioReason(errno)));
        switch (removeIfStale()) {
        case Found::Foreign:
            refuseForeign(path_, database_);
        case Found::Held:
            throw engine::EngineError(engine::ErrorNumber::FileInUse,
                                      QStringLiteral("'%1' is being changed by another run of this "
                                                     "program (its lock file '%2' is in use). Wait "
                                                     "for it to end and try again. Nothing was "
                                                     "changed.")
                                          .arg(database_, nameOf(path_)));
        case Found::Gone:
        case Found::Removed:
            break;
        }
    }
    refuseForeign(path_, database_);
}

LockFile::~LockFile() {
    // Removed while still held, so that no other run takes a half-gone lock for stale; and
    // only if the name is still ours (someone may have put another file there).
    const QByteArray encoded = QFile::encodeName(path_);
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_, &held) == 0 && ::lstat(encoded.constData(), &named) == 0 &&
        sameFile(held, named))
        ::unlink(encoded.constData());
    ::close(fd_);
}

LockFile::Found LockFile::removeIfStale() const {
    const QByteArray encoded = QFile::encodeName(path_);
    const int fd = ::open(encoded.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Found::Gone : Found::Foreign;
    const QByteArray expected = ourRecord();
    QByteArray record(expected.size() + 1, '\0');
    struct stat opened {};
    const bool ours =
        ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_size == expected.size() &&
        ::pread(fd, record.data(), std::size_t(record.size()), 0) == expected.size() &&
        record.left(expected.size()) == expected;
    Found found = Found::Foreign;
    if (ours) {
        struct stat named {};
        if (!holdWholeFile(fd))
            found = Found::Held;
        else if (::stat(encoded.constData(), &named) != 0 || !sameFile(named, opened))
            found = Found::Gone; // replaced meanwhile by another run: look again
        else
            found = ::unlink(encoded.constData()) == 0 ? Found::Removed : Found::Foreign;
    }
    ::close(fd);
    return found;
}

} // namespace tw::access

/*
 * Turns failed POSIX writes, closes and folder syncs into EngineError exceptions whose text names
 * the file and gives a readable reason. writeFully repeats pwrite until every byte is at its
 * offset. fail and syncFolder build their messages through ioReason, which puts a plain phrase
 * before the system's own text for the space, quota and size errors. In this document writeFully
 * fills a copy, closeChecked closes it before its rename, and syncFolder follows that rename.
 */
#include "engines/access/file/FileIo.h"

#include "engine/EngineError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tw::access {

namespace {

// Every step reports CannotOpen; `what` finishes the sentence, so "written" with ENOSPC gives "The
// file 'x' could not be written: the disk is full (system text)".
[[noreturn]] void fail(const QString& name, const QString& what, int error) {
    throw engine::EngineError(
        engine::ErrorNumber::CannotOpen,
        QStringLiteral("The file '%1' could not be %2: %3").arg(name, what, ioReason(error)));
}

} // namespace

// The system's text from strerror is always kept in the result, in brackets after the plain phrase
// for the three named errors.
QString ioReason(int error) {
    const QString system = QString::fromLocal8Bit(std::strerror(error));
    switch (error) {
    case ENOSPC:
        return QStringLiteral("the disk is full (%1)").arg(system);
    case EDQUOT:
        return QStringLiteral("the disk quota is used up (%1)").arg(system);
    case EFBIG:
        return QStringLiteral("it would grow past the largest file this process may write "
                              "(%1)")
            .arg(system);
    default:
        return system;
    }
}

void writeFully(int fd, std::uint64_t offset, const void* data, std::size_t length,
                const QString& name) {
    const auto* bytes = static_cast<const char*>(data);
    while (length > 0) {
        // pwrite may write fewer bytes than asked; pointer, offset and remaining length all move
        // by what it wrote, so 10 of 16 bytes leaves 6 to write at offset + 10.
        const ssize_t written = ::pwrite(fd, bytes, length, off_t(offset));
        // An interrupted call wrote nothing, so it is simply retried.
        if (written < 0 && errno == EINTR)
            continue;
        // A zero return makes no progress and would loop forever, so it is reported with ENOSPC's
        // text.
        if (written <= 0)
            fail(name, QStringLiteral("written"), written < 0 ? errno : ENOSPC);
        bytes += written;
        offset += std::uint64_t(written);
        length -= std::size_t(written);
    }
}

// An EINTR from close counts as closed; any other error throws.
void closeChecked(int fd, const QString& name) {
    // Linux releases the descriptor even when close fails, so it is never retried.
    if (::close(fd) != 0 && errno != EINTR)
        fail(name, QStringLiteral("saved to disk"), errno);
}

// fsync needs a descriptor for the folder itself, hence the read-only O_DIRECTORY open.
void syncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw engine::EngineError(engine::ErrorNumber::CannotOpen,
                                  QStringLiteral("The folder '%1' could not be opened to save its "
                                                 "entries to disk: %2")
                                      .arg(folder, ioReason(errno)));
    const int synced = ::fsync(fd);
    // errno is saved before close, which could overwrite it.
    const int error = errno;
    ::close(fd);
    // EINVAL and ENOTSUP mean the file system cannot sync a folder, which is not treated as a
    // failure.
    if (synced != 0 && error != EINVAL && error != ENOTSUP)
        throw engine::EngineError(engine::ErrorNumber::CannotOpen,
                                  QStringLiteral("The folder '%1' could not be saved to disk: %2")
                                      .arg(folder, ioReason(error)));
}

} // namespace tw::access

/*
 * Copies owner, group, mode bits and extended attributes from one open file to another, then reads
 * both back to prove they match. carryMetadata works in a fixed order: chown, then copyAttributes,
 * then chmod, then the comparison. copyAttributes reads both sides through attributesOf and
 * attributeNames. It removes the target's attributes that the source lacks, then sets every source
 * attribute. Each failure throws a NotSupported EngineError, so a copy that would differ from the
 * original is refused rather than accepted.
 */
#include "engines/access/file/FileMetadata.h"

#include "engine/EngineError.h"
#include "engines/access/file/FileIo.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <map>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tw::access {

namespace {

using Attributes = std::map<QByteArray, QByteArray>;

// `what` names what would be lost, such as "its permissions", and ioReason supplies the bracketed
// reason.
[[noreturn]] void refuse(const QString& name, const QString& what, int error) {
    throw engine::EngineError(
        engine::ErrorNumber::NotSupported,
        QStringLiteral("'%1': %2 cannot be given to the changed copy (%3), so the "
                       "file cannot be changed without losing it. Nothing was "
                       "changed.")
            .arg(name, what, ioReason(error)));
}

// A file system without extended attributes answers with one of these, which counts as having
// none, not as an error.
bool unsupported(int error) {
    return error == ENOTSUP || error == ENOSYS;
}

// The names of the file's extended attributes; none where the file system has none.
std::vector<QByteArray> attributeNames(int fd, const QString& name) {
    for (;;) {
        // A null buffer asks only for the size of the NUL-separated name list.
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0 && unsupported(errno))
            return {};
        if (size < 0)
            refuse(name, QStringLiteral("the list of its extended attributes"), errno);
        QByteArray list(size, '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), std::size_t(list.size()));
        // The list can grow between the two calls and no longer fit; ERANGE restarts with a fresh
        // size query.
        if (got < 0 && errno == ERANGE)
            continue; // grew meanwhile
        if (got < 0)
            refuse(name, QStringLiteral("the list of its extended attributes"), errno);
        std::vector<QByteArray> names;
        // Each name ends in NUL, so "a\0b\0" splits into "a", "b" and a trailing empty entry,
        // which is skipped.
        for (const QByteArray& entry : list.left(got).split('\0'))
            if (!entry.isEmpty())
                names.push_back(entry);
        return names;
    }
}

Attributes attributesOf(int fd, const QString& name) {
    Attributes attributes;
    for (const QByteArray& key : attributeNames(fd, name)) {
        for (;;) {
            const ssize_t size = ::fgetxattr(fd, key.constData(), nullptr, 0);
            // Any failure to read a listed value refuses, ENOTSUP included, since the name itself
            // was listed.
            if (size < 0)
                refuse(name, QStringLiteral("its attribute %1").arg(QString::fromUtf8(key)), errno);
            QByteArray value(size, '\0');
            const ssize_t got =
                ::fgetxattr(fd, key.constData(), value.data(), std::size_t(value.size()));
            if (got < 0 && errno == ERANGE)
                continue;
            if (got < 0)
                refuse(name, QStringLiteral("its attribute %1").arg(QString::fromUtf8(key)), errno);
            // Only the bytes actually returned are kept, in case the value shrank between the two
            // calls.
            attributes[key] = value.left(got);
            break;
        }
    }
    return attributes;
}

// Gives messages a name a person recognises for the attribute that could not be carried.
QString described(const QByteArray& key) {
    if (key == "system.posix_acl_access")
        return QStringLiteral("its access control list (ACL)");
    if (key.startsWith("security."))
        return QStringLiteral("its security label %1").arg(QString::fromUtf8(key));
    return QStringLiteral("its extended attribute %1").arg(QString::fromUtf8(key));
}

void copyAttributes(int from, int to, const QString& name) {
    const Attributes wanted = attributesOf(from, name);
    // Extras on the target go first, such as a default ACL the new file took from its folder, so
    // the target ends with exactly the source's set.
    for (const auto& [key, value] : attributesOf(to, name))
        if (!wanted.contains(key) && ::fremovexattr(to, key.constData()) != 0)
            refuse(name, QStringLiteral("a file without %1").arg(described(key)), errno);
    // Flags 0 creates or replaces, so values the target already had are overwritten with the
    // source's.
    for (const auto& [key, value] : wanted)
        if (::fsetxattr(to, key.constData(), value.constData(), std::size_t(value.size()), 0) != 0)
            refuse(name, described(key), errno);
}

} // namespace

void carryMetadata(int from, int to, const QString& name) {
    struct stat original {};
    if (::fstat(from, &original) != 0)
        refuse(name, QStringLiteral("its permissions"), errno);
    struct stat made {};
    // Owner and group first: changing them clears set-id bits, which the mode sets again.
    if (::fstat(to, &made) != 0 ||
        ((made.st_uid != original.st_uid || made.st_gid != original.st_gid) &&
         ::fchown(to, original.st_uid, original.st_gid) != 0))
        throw engine::EngineError(
            engine::ErrorNumber::NotSupported,
            QStringLiteral("'%1' belongs to another user or group, which a "
                           "changed copy could not keep. Nothing was changed.")
                .arg(name));
    // The result is fixed only after every attribute is in place, so an attribute that cannot be
    // carried refuses before the mode is set.
    copyAttributes(from, to, name);
    // After the ACL, whose mask the mode's group bits are.
    if (::fchmod(to, original.st_mode & 07777) != 0)
        refuse(name, QStringLiteral("its permissions"), errno);
    // The result is read back instead of trusting the calls; any difference in mode, owner or
    // group is reported with EPERM's text.
    if (::fstat(to, &made) != 0 || (made.st_mode & 07777) != (original.st_mode & 07777) ||
        made.st_uid != original.st_uid || made.st_gid != original.st_gid)
        refuse(name, QStringLiteral("its exact permissions"), EPERM);
    // Attributes are compared again after chmod, since changing the mode can rewrite an ACL
    // attribute; a missing, different or extra one refuses.
    const Attributes wanted = attributesOf(from, name);
    const Attributes given = attributesOf(to, name);
    for (const auto& [key, value] : wanted)
        if (!given.contains(key) || given.at(key) != value)
            refuse(name, described(key), EPERM);
    for (const auto& [key, value] : given)
        if (!wanted.contains(key))
            refuse(name, QStringLiteral("a file without %1").arg(described(key)), EPERM);
}

} // namespace tw::access

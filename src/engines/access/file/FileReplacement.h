#pragma once

#include "engines/access/file/LockFile.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace tw::access {

// A change to a database file made on a complete copy beside it, which replaces the file in
// one rename once it is written and on disk. Until then the file itself is never written, so
// a crash or kill at any moment leaves it as it was, and every other program reads either
// the old file or the new one. While the change lasts, a lock file tells Access (and us)
// that the database is in use.
//
// A database named through symbolic links is changed at their final target, in the target's
// folder, so the links stay links. A file with a second name (a hard link) is refused: the
// rename would give only one of its names the change.
class FileReplacement {
  public:
    // The file a change of `path` is made on: the final target of its links. Refuses
    // (EngineError) what cannot be changed by a replacement: not a regular file, a file with
    // more than one name, a file this process may not write.
    static QString targetOf(const QString& path);

    // Takes the lock beside `target` and makes the copy, after checking that the disk has
    // room for it and `growth` more bytes. `path` is the name the database was given, which
    // may be a link to `target`. Refuses (EngineError) when a lock file shows that another
    // program may have the file open, and whenever the copy cannot be made whole.
    FileReplacement(const QString& path, const QString& target, std::uint64_t growth);
    ~FileReplacement(); // without commit(): the copy is removed, the file stays as it was
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    const QString& copyPath() const { return copyPath_; }
    // The copy, open for reading and writing; it stays owned here.
    int copyHandle() const { return copyFd_; }
    // The copy, already written and flushed to disk by the caller (who no longer uses its
    // handle), replaces the file.
    void commit();

    // At commit, just before the copy takes the file's place, the file as it was gets the name
    // `path` too (a hard link, replacing an older file of that name in one rename), so that it
    // outlives the change at no cost. A backup that cannot be made does not stop the change:
    // why is told by backupProblem() after commit.
    void keepOriginalAs(const QString& path) { keptAs_ = path; }
    const std::optional<QString>& backupProblem() const { return backupProblem_; }

    // The lock file Access keeps beside a database: "name.ldb", or "name.laccdb" for .accdb.
    static QString lockPathFor(const QString& path);

  private:
    void checkRoom(std::uint64_t needed) const;
    void makeCopy();
    void copyBytes(int source);
    void checkStillOneName() const;
    std::optional<QString> linkOriginal() const;

    QString target_;
    QString copyPath_;
    std::unique_ptr<LockFile> lock_;
    int copyFd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::uint64_t size_ = 0;
    bool committed_ = false;
    QString keptAs_;
    std::optional<QString> backupProblem_;
};

} // namespace tw::access

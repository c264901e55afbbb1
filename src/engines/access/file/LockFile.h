#pragma once

#include <QString>

namespace tw::access {

// The lock file Access keeps beside a database ("name.ldb", "name.laccdb"), taken by us while
// a change is made. Ours carries this computer's name and our own user name, and we hold a
// byte-range lock on it for as long as it exists: a lock file of ours that nobody holds was
// left by a run that died (kill -9, a power cut) and is removed. Any other lock file, or one
// of ours that a running program holds, refuses the change.
class LockFile {
  public:
    // Takes the lock at `path` for the database named `database` in messages, or throws.
    LockFile(const QString& path, const QString& database);
    ~LockFile(); // removes the file, then lets the byte-range lock go
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Refuses, as a lock file there would, when `path` exists: another program that names
    // the database by another path locks it there.
    static void refuseIfPresent(const QString& path, const QString& database);

  private:
    enum class Found { Gone, Foreign, Held, Removed };
    Found removeIfStale() const;

    QString path_;
    QString database_;
    int fd_ = -1;
};

} // namespace tw::access

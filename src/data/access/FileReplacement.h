#pragma once

#include <QString>

namespace tw::data::access {

// A change to a database file made on a complete copy beside it, which replaces the file in
// one rename once it is written and on disk. Until then the file itself is never written, so
// a crash or kill at any moment leaves it as it was, and every other program reads either
// the old file or the new one. While the change lasts, a lock file tells Access (and us)
// that the database is in use.
class FileReplacement {
  public:
    // Refuses (EngineError) when a lock file shows that another program may have the file
    // open; otherwise takes the lock and makes the copy.
    explicit FileReplacement(const QString& path);
    ~FileReplacement(); // without commit(): the copy is removed, the file stays as it was
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    const QString& copyPath() const { return copyPath_; }
    // The copy, already written and flushed to disk by the caller, replaces the file.
    void commit();

    // The lock file Access keeps beside a database: "name.ldb", or "name.laccdb" for .accdb.
    static QString lockPathFor(const QString& path);

  private:
    void takeLock();
    void makeCopy();

    QString path_;
    QString lockPath_;
    QString copyPath_;
    bool locked_ = false;
    bool committed_ = false;
};

} // namespace tw::data::access

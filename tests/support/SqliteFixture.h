#pragma once

#include "Checksum.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <sqlite3.h>
#include <stdexcept>

// Real SQLite files for tests, made with SQLite's own API so that nothing of ours is trusted
// while the fixture is built.
namespace fixture {

inline void runSql(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot create test database");
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("test SQL failed: " + message);
}

inline QString makeDatabase(const QTemporaryDir& dir, const QString& name, const QString& sql) {
    const QString path = dir.filePath(name);
    runSql(path, sql);
    return path;
}

// Holds a lock on a database through a connection of its own, as another program would.
class ForeignLock {
  public:
    ForeignLock(const QString& path, const char* begin) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db_, begin, nullptr, nullptr, nullptr);
    }
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;
    ~ForeignLock() {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }

  private:
    sqlite3* db_ = nullptr;
};

// A database file of its own in a temporary folder, with a plain connection for arranging
// and checking.
class TestDb {
  public:
    // A new file; or, given a path, a connection to a file that exists already.
    explicit TestDb(const QString& existing = QString())
        : path_(existing.isEmpty() ? dir_.filePath(QStringLiteral("test.db")) : existing) {
        if (sqlite3_open(path_.toUtf8().constData(), &db_) != SQLITE_OK)
            qFatal("cannot open the test database");
    }
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;
    ~TestDb() { sqlite3_close(db_); }

    const QString& path() const { return path_; }
    sqlite3* handle() const { return db_; }

    void exec(const QString& sql) const {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QByteArray text = QByteArray(error) + " in: " + sql.toUtf8();
            sqlite3_free(error);
            qFatal("%s", text.constData());
        }
    }

    // Every row of a query; a Null is a null QVariant, text a QString, integers qint64.
    QList<QVariantList> rows(const QString& sql) const {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            qFatal("%s in: %s", sqlite3_errmsg(db_), sql.toUtf8().constData());
        QList<QVariantList> result;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QVariantList row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_NULL:
                    row << QVariant();
                    break;
                case SQLITE_INTEGER:
                    row << QVariant(qint64(sqlite3_column_int64(statement, c)));
                    break;
                default:
                    row << QVariant(QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, c))));
                }
            }
            result << row;
        }
        sqlite3_finalize(statement);
        return result;
    }

    QStringList columns(const QString& table) const {
        QStringList names;
        for (const QVariantList& row :
             rows(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)))
            names << row.at(0).toString();
        return names;
    }

  private:
    QTemporaryDir dir_;
    QString path_;
    sqlite3* db_ = nullptr;
};

} // namespace fixture

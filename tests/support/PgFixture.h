#pragma once

// A database of its own on the test server that scripts/test.sh starts (scripts/pg-test-server.sh),
// whose address arrives in TARROWIND_TEST_PG and its password in TARROWIND_TEST_PG_PASSWORD.
// A test without that address fails: the suite must not pass by skipping the server.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>
#include <libpq-fe.h>
#include <unistd.h>

namespace pgtest {

// No PG* variable of the person running the tests, and no password file, may decide a test:
// a wrong-password test must not pass because ~/.pgpass knew better.
inline void clearClientEnvironment() {
    for (const QString& name : QProcessEnvironment::systemEnvironment().keys())
        if (name.startsWith(QLatin1String("PG")))
            qunsetenv(name.toLatin1().constData());
    qputenv("PGPASSFILE", "/nonexistent/tarrowind-no-passfile");
}

inline QString serverAddress() {
    return qEnvironmentVariable("TARROWIND_TEST_PG");
}

inline QString serverPassword() {
    return qEnvironmentVariable("TARROWIND_TEST_PG_PASSWORD");
}

// The address with another database (and the rest of its query kept).
inline QString addressOf(const QString& database) {
    QString address = serverAddress();
    const qsizetype slash =
        address.indexOf(QLatin1Char('/'), address.indexOf(QLatin1String("://")) + 3);
    const qsizetype query = address.indexOf(QLatin1Char('?'), slash);
    return address.left(slash + 1) + database + (query < 0 ? QString() : address.mid(query));
}

// A plain libpq connection for arranging and checking, trusting nothing of ours.
class Session {
  public:
    explicit Session(const QString& database = QString()) {
        const QByteArray uri =
            (database.isEmpty() ? serverAddress() : addressOf(database)).toUtf8();
        const QByteArray password = serverPassword().toUtf8();
        const char* keys[] = {"dbname", "password", "client_encoding", nullptr};
        const char* values[] = {uri.constData(), password.constData(), "UTF8", nullptr};
        conn_ = PQconnectdbParams(keys, values, 1);
        if (PQstatus(conn_) != CONNECTION_OK)
            qFatal("test server: %s", PQerrorMessage(conn_));
        exec(QStringLiteral("SET client_min_messages = warning"));
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() { PQfinish(conn_); }

    PGconn* handle() const { return conn_; }

    void exec(const QString& sql) const {
        PGresult* result = PQexec(conn_, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const QByteArray text = QByteArray(PQerrorMessage(conn_)) + " in: " + sql.toUtf8();
            PQclear(result);
            qFatal("%s", text.constData());
        }
        PQclear(result);
    }

    // Every row of a query with text parameters; Null as a null QVariant, the rest as text.
    QList<QVariantList> rows(const QString& sql, const QByteArrayList& parameters = {}) const {
        std::vector<const char*> values;
        for (const QByteArray& value : parameters)
            values.push_back(value.constData());
        PGresult* result = PQexecParams(conn_, sql.toUtf8().constData(), int(values.size()),
                                        nullptr, values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(result) != PGRES_TUPLES_OK) {
            const QByteArray text = QByteArray(PQerrorMessage(conn_)) + " in: " + sql.toUtf8();
            PQclear(result);
            qFatal("%s", text.constData());
        }
        QList<QVariantList> out;
        for (int r = 0; r < PQntuples(result); ++r) {
            QVariantList row;
            for (int c = 0; c < PQnfields(result); ++c)
                row << (PQgetisnull(result, r, c)
                            ? QVariant()
                            : QVariant(QString::fromUtf8(PQgetvalue(result, r, c),
                                                         PQgetlength(result, r, c))));
            out << row;
        }
        PQclear(result);
        return out;
    }

    QVariant value(const QString& sql) const { return rows(sql).value(0).value(0); }

  private:
    PGconn* conn_ = nullptr;
};

// A fresh database for one test program, dropped at its end.
class TestDatabase {
  public:
    explicit TestDatabase(const char* program)
        : name_(QStringLiteral("tw_%1_%2").arg(QLatin1String(program)).arg(::getpid())) {
        Session admin;
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name_));
        admin.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' "
                                  "LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'")
                       .arg(name_));
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    ~TestDatabase() {
        Session admin;
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
    }

    const QString& name() const { return name_; }
    QString address() const { return addressOf(name_); }

  private:
    QString name_;
};

} // namespace pgtest

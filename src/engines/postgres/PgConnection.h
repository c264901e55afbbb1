#pragma once

#include "engines/postgres/PgResult.h"

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <functional>
#include <libpq-fe.h>
#include <string_view>

namespace tw::pg {

// One connection to a PostgreSQL server through libpq. Text travels as UTF-8; values always
// as bound parameters. Every failure is thrown as a numbered EngineError.
class PgConnection {
  public:
    // Connects to `uri` (a postgresql:// or postgres:// URI as libpq reads it). The password of
    // the URI, PGPASSWORD and the password file come first; `password` is offered only when the
    // server asks for one and none of them gave it.
    PgConnection(const QString& uri, const QString& password);
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;
    ~PgConnection();

    // The address as messages name it, its password masked.
    const QString& where() const { return where_; }

    // The first schema of the user's own search path, where a bare table name is found (empty
    // when none of its schemas exists). The session itself looks names up in pg_catalog only.
    const QString& firstSchema() const { return firstSchema_; }

    PgResult exec(const QString& sql, const QByteArrayList& parameters = {});

    // The server's version as a number (150004 for 15.4).
    int serverVersion() const;

    // Runs one statement while `keepGoing` is asked about every `everyMs` milliseconds (and
    // after every notice the statement raises, handed as `notice`). When it says false, the
    // server is asked to cancel the statement, and the cancellation is thrown as an error.
    PgResult execWatched(const QString& sql, const QByteArrayList& parameters,
                         const std::function<bool(const QString& notice)>& keepGoing,
                         int everyMs = 33);

    // Streams `COPY (query) TO STDOUT (FORMAT binary)` whose rows hold one text column: `visit`
    // gets each value (a Null as an empty view) until it says false. COPY takes no parameters:
    // the query holds only quoted names.
    void copyText(const QString& query, const std::function<bool(std::string_view)>& visit);

    // Sends `rows` (rows in the binary COPY format, without its signature and trailer) to
    // `COPY target FROM STDIN (FORMAT binary)`.
    void copyIn(const QString& target, const QByteArray& rows);

    bool inTransaction() const;
    PGconn* handle() const { return conn_; }

    // An identifier in double quotes, a double quote inside doubled.
    static QString quoteIdentifier(const QString& name);

  private:
    PgResult finishResult(PGresult* result);
    PgResult lastResult();
    void cancelRunning();
    static void receiveNotice(void* self, const PGresult* notice);
    void pinSearchPath();

    PGconn* conn_ = nullptr;
    QString where_;
    QString firstSchema_;
    QStringList notices_; // raised by the statement under way, not yet handed out
};

} // namespace tw::pg

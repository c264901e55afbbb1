#include "engines/postgres/PgConnection.h"

#include "engines/postgres/PgAddress.h"
#include "engines/postgres/PgErrors.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <poll.h>
#include <vector>

namespace tw::pg {

namespace {

// How long a connection attempt may take before it counts as a server that cannot be reached.
constexpr const char* connectTimeoutSeconds = "10";

PGconn* connectWith(const QByteArray& uri, const QByteArray* password) {
    std::vector<const char*> keys{"dbname", "client_encoding", "connect_timeout",
                                  "application_name"};
    std::vector<const char*> values{uri.constData(), "UTF8", connectTimeoutSeconds, "tarrowind"};
    if (password) {
        keys.push_back("password");
        values.push_back(password->constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    return PQconnectdbParams(keys.data(), values.data(), 1);
}

} // namespace

PgConnection::PgConnection(const QString& uri, const QString& password)
    : where_(QLatin1Char('"') + maskedAddress(uri) + QLatin1Char('"')) {
    const QByteArray address = uri.toUtf8();
    // libpq's own words for an address it cannot read quote the address, password included.
    PQconninfoOption* parsed = PQconninfoParse(address.constData(), nullptr);
    if (!parsed || passwordNeedsEncoding(uri)) {
        PQconninfoFree(parsed);
        throw engine::EngineError(
            engine::ErrorNumber::CannotOpen,
            QStringLiteral("The address ") + where_ +
                QStringLiteral(" is not a PostgreSQL address that can be read. "
                               "Write the characters % / ? # @ : of a user name "
                               "or password percent-encoded (% as %25, / as "
                               "%2F, @ as %40)."));
    }
    PQconninfoFree(parsed);
    conn_ = connectWith(address, nullptr);
    if (PQstatus(conn_) != CONNECTION_OK && PQconnectionNeedsPassword(conn_) &&
        !password.isEmpty()) {
        PQfinish(conn_);
        const QByteArray secret = password.toUtf8();
        conn_ = connectWith(address, &secret);
    }
    if (PQstatus(conn_) != CONNECTION_OK) {
        const engine::EngineError error = connectionError(conn_, where_);
        PQfinish(conn_);
        conn_ = nullptr;
        throw error;
    }
    PQsetNoticeReceiver(conn_, &PgConnection::receiveNotice, this);
    pinSearchPath();
    // Dates and numbers in the forms our text rules read; a client that dies mid-statement is
    // noticed by the server within seconds, so its transaction is rolled back at once.
    exec(QStringLiteral("SET DateStyle = ISO, YMD; SET extra_float_digits = 1; "
                        "SET IntervalStyle = iso_8601; SET statement_timeout = 0"));
    try {
        exec(QStringLiteral("SET client_connection_check_interval = '2s'"));
    } catch (const engine::EngineError&) {
        // Servers before version 14 do not have it; they notice at the statement's end.
    }
}

void PgConnection::pinSearchPath() {
    // The schema a bare table name stands for is the first one of the user's own search path;
    // after that, every name we write is looked up in the server's catalogue alone, so nothing
    // another role planted in a schema of that path (a function, an operator, a type) can be
    // picked by our statements.
    const PgResult first = exec(QStringLiteral("SELECT (pg_catalog.current_schemas(false))[1]"));
    if (first.rows() == 1 && !first.isNull(0, 0))
        firstSchema_ = first.text(0, 0);
    exec(QStringLiteral("SELECT pg_catalog.set_config('search_path', 'pg_catalog', false)"));
}

PgConnection::~PgConnection() {
    if (conn_)
        PQfinish(conn_); // an open transaction is rolled back by the server
}

void PgConnection::receiveNotice(void* self, const PGresult* notice) {
    static_cast<PgConnection*>(self)->notices_
        << QString::fromUtf8(PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY));
}

QString PgConnection::quoteIdentifier(const QString& name) {
    QString doubled = name;
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

bool PgConnection::inTransaction() const {
    return PQtransactionStatus(conn_) != PQTRANS_IDLE;
}

PgResult PgConnection::finishResult(PGresult* raw) {
    PgResult result(raw);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_OUT)
        return result;
    throw statementError(conn_, raw);
}

PgResult PgConnection::exec(const QString& sql, const QByteArrayList& parameters) {
    const QByteArray text = sql.toUtf8();
    if (parameters.isEmpty())
        return finishResult(PQexec(conn_, text.constData()));
    std::vector<const char*> values;
    for (const QByteArray& value : parameters)
        values.push_back(value.isNull() ? nullptr : value.constData());
    return finishResult(PQexecParams(conn_, text.constData(), int(values.size()), nullptr,
                                     values.data(), nullptr, nullptr, 0));
}

// The last result of what was sent; the first failure wins over later results.
PgResult PgConnection::lastResult() {
    PgResult failure;
    PgResult last;
    while (PGresult* raw = PQgetResult(conn_)) {
        PgResult result(raw);
        const ExecStatusType status = PQresultStatus(raw);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && !failure.get())
            failure = result;
        last = result;
    }
    if (failure.get() || !last.get())
        throw statementError(conn_, failure.get());
    return last;
}

void PgConnection::cancelRunning() {
    std::unique_ptr<PGcancel, decltype(&PQfreeCancel)> cancel(PQgetCancel(conn_), &PQfreeCancel);
    char error[256] = {};
    if (cancel)
        PQcancel(cancel.get(), error, sizeof error);
}

int PgConnection::serverVersion() const {
    return PQserverVersion(conn_);
}

PgResult PgConnection::execWatched(const QString& sql, const QByteArrayList& parameters,
                                   const std::function<bool(const QString&)>& keepGoing,
                                   int everyMs) {
    const QByteArray text = sql.toUtf8();
    std::vector<const char*> values;
    for (const QByteArray& value : parameters)
        values.push_back(value.isNull() ? nullptr : value.constData());
    notices_.clear();
    if (!PQsendQueryParams(conn_, text.constData(), int(values.size()), nullptr, values.data(),
                           nullptr, nullptr, 0))
        throw statementError(conn_, nullptr);
    bool cancelled = false;
    for (;;) {
        if (!PQconsumeInput(conn_))
            throw statementError(conn_, nullptr);
        bool goOn = true;
        while (!notices_.isEmpty() && goOn)
            goOn = keepGoing(notices_.takeFirst());
        if (!PQisBusy(conn_))
            break;
        if (goOn && !cancelled) {
            pollfd socket{PQsocket(conn_), POLLIN, 0};
            ::poll(&socket, 1, everyMs);
            goOn = keepGoing(QString());
        }
        if (!goOn && !cancelled) {
            cancelRunning(); // the server answers with an error that ends the statement
            cancelled = true;
        }
        if (cancelled) {
            pollfd socket{PQsocket(conn_), POLLIN, 0};
            ::poll(&socket, 1, 1000);
        }
    }
    notices_.clear();
    return lastResult();
}

void PgConnection::copyText(const QString& query,
                            const std::function<bool(std::string_view)>& visit) {
    finishResult(PQexec(
        conn_, (QStringLiteral("COPY (") + query + QStringLiteral(") TO STDOUT (FORMAT binary)"))
                   .toUtf8()));
    // The binary format: an 11-byte signature, flags and extension length, then per row a
    // 16-bit field count and per field a 32-bit length (-1 for Null) and the bytes.
    bool header = true;
    bool stopped = false;
    for (;;) {
        char* buffer = nullptr;
        const int length = PQgetCopyData(conn_, &buffer, 0);
        if (length == -1)
            break;
        if (length < 0)
            throw statementError(conn_, nullptr);
        std::unique_ptr<char, decltype(&PQfreemem)> owned(buffer, &PQfreemem);
        if (stopped)
            continue; // drained: the rest of the rows are read and dropped
        std::string_view row(buffer, std::size_t(length));
        if (header) {
            row.remove_prefix(19);
            header = false;
        }
        if (row.size() < 2 || (row[0] == '\xff' && row[1] == '\xff'))
            continue; // the trailer
        const auto be32 = [](const char* p) {
            const auto* u = reinterpret_cast<const unsigned char*>(p);
            return qint32(quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | u[3]);
        };
        const qint32 size = be32(row.data() + 2);
        const std::string_view value =
            size < 0 ? std::string_view() : row.substr(6, std::size_t(size));
        if (!visit(value)) {
            stopped = true;
            cancelRunning();
        }
    }
    try {
        lastResult();
    } catch (const engine::EngineError&) {
        if (!stopped)
            throw;
    }
}

void PgConnection::copyIn(const QString& target, const QByteArray& rows) {
    PgResult started(PQexec(
        conn_, (QStringLiteral("COPY ") + target + QStringLiteral(" FROM STDIN (FORMAT binary)"))
                   .toUtf8()));
    if (PQresultStatus(started.get()) != PGRES_COPY_IN)
        throw statementError(conn_, started.get());
    static const char signature[] = "PGCOPY\n\xff\r\n\0\0\0\0\0\0\0\0\0";
    static const char trailer[] = "\xff\xff";
    bool sent = PQputCopyData(conn_, signature, 19) == 1;
    // In parts, so that no one call is handed more than an int can count.
    constexpr qsizetype part = 1 << 20;
    for (qsizetype at = 0; sent && at < rows.size(); at += part)
        sent =
            PQputCopyData(conn_, rows.constData() + at, int(std::min(part, rows.size() - at))) == 1;
    sent = sent && PQputCopyData(conn_, trailer, 2) == 1;
    if (sent && PQputCopyEnd(conn_, nullptr) == 1) {
        lastResult();
        return;
    }
    const engine::EngineError failure = statementError(conn_, nullptr);
    PQputCopyEnd(conn_, "the program could not send its rows");
    try {
        lastResult(); // the server's end of the copy, which it now refuses
    } catch (const engine::EngineError&) {
    }
    throw failure;
}

} // namespace tw::pg

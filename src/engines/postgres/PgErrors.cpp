/*
 * Turns libpq failures into numbered EngineErrors with a message for the user. Connection failures
 * are sorted by words in libpq's message text, and statement failures by the result's SQLSTATE. In
 * both, the first test that matches decides, so the order of the tests matters. Server text is
 * taken trimmed, and a missing text counts as empty.
 */
#include "engines/postgres/PgErrors.h"

namespace tw::pg {

namespace {

// Trimming drops the newline that libpq ends its messages with.
QString serverText(const char* text) {
    return QString::fromUtf8(text ? text : "").trimmed();
}

// libpq words some failures only in its message text; these are its wordings in version 15
// and the server's messages in the C locale we ask for.
bool mentions(const QString& text, const char* words) {
    return text.contains(QLatin1String(words), Qt::CaseInsensitive);
}

} // namespace

// Empty when there is no result or the result carries no SQLSTATE.
QString sqlState(const PGresult* result) {
    if (!result)
        return {};
    return QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
}

engine::EngineError connectionError(PGconn* conn, const QString& where) {
    // A null connection means libpq could not allocate one, hence the out-of-memory text.
    const QString detail = serverText(conn ? PQerrorMessage(conn) : "out of memory");
    // Tested before the needs-password case, so a wrong password is reported as refused rather
    // than as asked for.
    if (mentions(detail, "password authentication failed"))
        return {PgErrorNumber::WrongPassword,
                QStringLiteral("The server %1 refused the password. Check the password and the "
                               "user name.")
                    .arg(where)};
    if (conn && PQconnectionNeedsPassword(conn))
        return {PgErrorNumber::WrongPassword,
                QStringLiteral("The server %1 asks for a password. Enter it in the password box "
                               "(or give it with --password-stdin or TARROWIND_PASSWORD).")
                    .arg(where)};
    // Both words are needed, so a missing role, whose message says "does not exist" without
    // "database", falls through to the login test below.
    if (mentions(detail, "does not exist") && mentions(detail, "database"))
        return {PgErrorNumber::DatabaseMissing,
                QStringLiteral("The server %1 has no such database: %2").arg(where, detail)};
    if (mentions(detail, "role") || mentions(detail, "not permitted to log in") ||
        mentions(detail, "pg_hba.conf") || mentions(detail, "authentication failed") ||
        mentions(detail, "permission denied"))
        return {PgErrorNumber::LoginRefused,
                QStringLiteral("The server %1 refused the login: %2").arg(where, detail)};
    if (mentions(detail, "invalid") || mentions(detail, "missing") ||
        mentions(detail, "unrecognized"))
        return {engine::ErrorNumber::CannotOpen,
                QStringLiteral("The address %1 cannot be used: %2").arg(where, detail)};
    // Any failure not matched above counts as a server that cannot be reached.
    return {PgErrorNumber::ServerUnreachable,
            QStringLiteral("The server %1 cannot be reached: %2").arg(where, detail)};
}

engine::EngineError statementError(PGconn* conn, const PGresult* result) {
    // A lost connection wins over any SQLSTATE the result may carry.
    if (!conn || PQstatus(conn) == CONNECTION_BAD)
        return {PgErrorNumber::ConnectionLost,
                QStringLiteral("The connection to the server was lost; nothing of this work was "
                               "kept. (%1)")
                    .arg(serverText(conn ? PQerrorMessage(conn) : ""))};
    const QString state = sqlState(result);
    const QString message = result ? serverText(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY))
                                   : serverText(PQerrorMessage(conn));
    // 55P03 is lock_not_available and 57014 is query_canceled, which is what cancelRunning's
    // request ends in. Class 57P is operator intervention and class 08 covers connection
    // exceptions. The 42 and 25 codes below are undefined table, undefined column, syntax error
    // and a write in a read-only transaction.
    if (state == QLatin1String("55P03"))
        return {PgErrorNumber::TableLocked,
                QStringLiteral("The table is in use by another session, which still holds it "
                               "after the wait; nothing was changed. Try again once that work "
                               "is finished.")};
    if (state == QLatin1String("57014"))
        return {PgErrorNumber::Cancelled,
                QStringLiteral("The work was cancelled; nothing of it was kept.")};
    if (state.startsWith(QLatin1String("57P")) || state.startsWith(QLatin1String("08")))
        return {PgErrorNumber::ConnectionLost,
                QStringLiteral("The server ended the connection; nothing of this work was kept. "
                               "(%1)")
                    .arg(message)};
    if (state == QLatin1String("42P01"))
        return {engine::ErrorNumber::TableNotFound, message};
    if (state == QLatin1String("42703"))
        return {engine::ErrorNumber::ColumnNotFound, message};
    if (state == QLatin1String("42601"))
        return {engine::ErrorNumber::SyntaxError, message};
    if (state == QLatin1String("25006"))
        return {engine::ErrorNumber::ReadOnly, message};
    return {PgErrorNumber::ServerRefused,
            message.isEmpty()
                ? QStringLiteral("The server refused the statement.")
                : QStringLiteral("The server refused the statement: %1").arg(message)};
}

} // namespace tw::pg

#pragma once

#include "engine/EngineError.h"

#include <QString>
#include <libpq-fe.h>

namespace tw::pg {

// Numbers of the server engine's failures. Like the file engines' numbers they follow the ones
// the Jet engine gave for the same situations with a server table (ODBC), so that a person who
// searches for them finds the meaning.
namespace PgErrorNumber {
inline constexpr long ServerUnreachable = 3151; // "ODBC--connection to ... failed"
inline constexpr long LoginRefused = 3029;      // "Not a valid account name or password"
inline constexpr long WrongPassword = engine::ErrorNumber::WrongPassword;
inline constexpr long DatabaseMissing = engine::ErrorNumber::FileNotFound;
inline constexpr long ConnectionLost = 3146; // "ODBC--call failed"
inline constexpr long TableLocked = engine::ErrorNumber::Locked;
inline constexpr long Cancelled = 3059; // "Operation canceled by user"
inline constexpr long ServerRefused = 3146;
} // namespace PgErrorNumber

// What a failed connection attempt says, as a numbered error with a plain description.
// `where` names the server and database for the message; it never holds a password.
engine::EngineError connectionError(PGconn* conn, const QString& where);

// What a failed statement says. `conn` tells a lost connection from a refused statement.
engine::EngineError statementError(PGconn* conn, const PGresult* result);

// The server's SQLSTATE of a result, empty when there is none.
QString sqlState(const PGresult* result);

} // namespace tw::pg

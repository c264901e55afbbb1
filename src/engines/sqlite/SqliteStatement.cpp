/*
 * Wraps SQLite's C interface for the engine. A SqliteStatement owns one prepared statement: it is
 * prepared in the constructor, bound by index, stepped row by row, and finalized when the object
 * is destroyed or replaced by a move. Each failure in preparing or stepping goes through
 * throwSqliteError, which turns the result code, or failing that the message's opening words, into
 * an ErrorNumber. Values cross as QVariant both ways: integers as qint64, reals as double, blobs
 * as QByteArray, everything else as UTF-8 text.
 */
#include "engines/sqlite/SqliteStatement.h"

#include "engine/EngineError.h"

#include <utility>

namespace tw::sqlite {

namespace {

// Only the low byte is compared, so an extended code such as SQLITE_BUSY_SNAPSHOT still maps to
// Locked. Codes outside the switch fall back to the message text, and anything not matched there
// counts as SyntaxError.
long numberFor(int code, const QString& message) {
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return engine::ErrorNumber::Locked;
    case SQLITE_READONLY:
        return engine::ErrorNumber::ReadOnly;
    case SQLITE_NOTADB:
        return engine::ErrorNumber::UnrecognizedFormat;
    case SQLITE_CORRUPT:
        return engine::ErrorNumber::Corrupt;
    case SQLITE_CANTOPEN:
        return engine::ErrorNumber::CannotOpen;
    default:
        break;
    }
    if (message.startsWith(QLatin1String("no such table")))
        return engine::ErrorNumber::TableNotFound;
    if (message.startsWith(QLatin1String("no such column")))
        return engine::ErrorNumber::ColumnNotFound;
    return engine::ErrorNumber::SyntaxError;
}

// Adds a plain sentence only for lock, read-only and damaged-file codes, keeping SQLite's own
// message in parentheses; other codes pass the message through unchanged.
QString explain(int code, const QString& message) {
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("The database is locked by another program or connection; "
                              "try again when it has finished (%1).")
            .arg(message);
    case SQLITE_READONLY:
        return QStringLiteral("The database is read-only and cannot be changed (%1).").arg(message);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return QStringLiteral("The database file is damaged or not a database (%1).").arg(message);
    default:
        return message;
    }
}

// A null tail or one of only semicolons and whitespace passes, so "SELECT 1;" is accepted and
// "SELECT 1; SELECT 2" refused; a trailing comment also counts as other text.
bool onlyTerminatorsLeft(const char* tail) {
    for (; tail && *tail; ++tail) {
        const char c = *tail;
        if (c != ';' && c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

} // namespace

// With no connection, the text comes from the result code alone. A non-empty context goes in
// front, separated by one space.
void throwSqliteError(sqlite3* db, int code, const QString& context) {
    const QString message =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
    QString description = explain(code, message);
    if (!context.isEmpty())
        description = context + QLatin1Char(' ') + description;
    throw engine::EngineError(numberFor(code, message), description);
}

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : db_(db) {
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt_, &tail);
    if (rc != SQLITE_OK)
        throwSqliteError(db, rc);
    // SQLite succeeds with a null statement when the text holds only whitespace or comments; that
    // is refused so step never runs on nothing.
    if (!stmt_)
        throw engine::EngineError(engine::ErrorNumber::SyntaxError,
                                  QStringLiteral("The statement is empty."));
    // Finalized here because the destructor does not run for an object whose constructor throws.
    if (!onlyTerminatorsLeft(tail)) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw engine::EngineError(
            engine::ErrorNumber::SyntaxError,
            QStringLiteral("Characters found after end of SQL statement; only "
                           "one statement is run at a time."));
    }
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

// sqlite3_finalize accepts null, so an empty target is fine; the moved-from object is left empty.
SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

// The statement is reset before throwing so it can be stepped again; throwSqliteError never
// returns.
bool SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(stmt_);
    throwSqliteError(db_, rc);
}

// Bindings are cleared too, so each parameter must be bound again before the next step or it reads
// as NULL.
void SqliteStatement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 dies when the
// function returns.
void SqliteStatement::bindText(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text64(stmt_, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                        SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SqliteStatement::bindNull(int index) {
    sqlite3_bind_null(stmt_, index);
}

void SqliteStatement::bindInt(int index, qint64 value) {
    sqlite3_bind_int64(stmt_, index, value);
}

// A null QVariant binds NULL whatever its type. Integer and boolean types bind as 64-bit integers
// (true as 1); any other type, dates included, binds as the text toString gives.
void SqliteStatement::bind(int index, const QVariant& value) {
    if (value.isNull()) {
        bindNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
        bindInt(index, value.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(stmt_, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob64(stmt_, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                            SQLITE_TRANSIENT);
        break;
    }
    default:
        bindText(index, value.toString());
        break;
    }
}

int SqliteStatement::columnCount() const {
    return sqlite3_column_count(stmt_);
}

QString SqliteStatement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

QString SqliteStatement::declaredType(int column) const {
    return QString::fromUtf8(sqlite3_column_decltype(stmt_, column));
}

qint64 SqliteStatement::int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

QString SqliteStatement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(stmt_, column));
}

// Follows the value's storage class in this row, not the declared type, so one column can give
// different QVariant types across rows; NULL gives an invalid QVariant.
QVariant SqliteStatement::value(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt_, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, column));
    case SQLITE_TEXT:
        return QVariant(text(column));
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt_, column)));
    }
    default:
        return QVariant();
    }
}

} // namespace tw::sqlite

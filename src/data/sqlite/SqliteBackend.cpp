#include "SqliteBackend.h"

#include "../AdoType.h"
#include "../EngineError.h"
#include "SqliteStatement.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace tw::data {

namespace {

// A statement that finds the file locked by another connection keeps retrying for up to one second
// before it fails as busy.
constexpr int busyTimeoutMs = 1000;

// A file without any write permission is read-only for us even where the process could
// write it anyway (as root does): the person marked it so.
bool markedReadOnly(const QString& path) {
    const auto writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // A missing file also has no permission bits, so it counts as read-only here.
    if (!(QFile::permissions(path) & writeBits))
        return true;
    // access() returns 0 only when this process may write, so any failure, including a file that
    // vanished meanwhile, makes the file read-only.
    return ::access(QFile::encodeName(path).constData(), W_OK) != 0;
}

// Lowers only characters below 128, which is how SQLite folds the case of identifiers: "Name"
// equals "NAME", but "Äb" and "äb" stay different.
QString asciiLower(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 128)
            c = c.toLower();
    return out;
}

} // namespace

SqliteBackend::SqliteBackend(const OpenRequest& request) {
    readOnly_ = markedReadOnly(request.address);
    // The refusal comes before anything is opened, and its message names only the file name, not
    // the whole path.
    if (readOnly_ && request.requireWrite)
        throw EngineError(ErrorNumber::ReadOnly,
                          QStringLiteral("The database file '%1' is read-only; it cannot be "
                                         "opened for changes.")
                              .arg(QFileInfo(request.address).fileName()));
    // One thread uses a connection at a time, so SQLite's own locking of each call is waste.
    const int flags = (readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(request.address).constData(), &db_, flags, nullptr);
    // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed whatever
    // throwSqliteError throws.
    if (rc != SQLITE_OK) {
        try {
            throwSqliteError(db_, rc, QStringLiteral("Could not open the database:"));
        } catch (...) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw;
        }
    }
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    // A damaged or foreign file shows itself on the first read of the catalogue; find out now
    // rather than on the page that happens to read first.
    try {
        // Only whether this throws matters; the count itself is never read.
        SqliteStatement probe(db_, QStringLiteral("SELECT count(*) FROM main.sqlite_schema"));
        probe.step();
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

// An open transaction (autocommit off) is rolled back explicitly before the close, and any error
// from that rollback is ignored.
SqliteBackend::~SqliteBackend() {
    if (db_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
}

QString SqliteBackend::formatName() const {
    return QStringLiteral("SQLite 3");
}

// Backticks inside the name are doubled, so a`b becomes `a``b`.
QString SqliteBackend::quoteIdentifier(const QString& name) const {
    QString doubled = name;
    doubled.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + doubled + QLatin1Char('`');
}

bool SqliteBackend::sameIdentifier(const QString& a, const QString& b) const {
    return asciiLower(a) == asciiLower(b);
}

// A limit of -1 reads the connection's current column limit without changing it.
int SqliteBackend::maxColumns() const {
    return sqlite3_limit(db_, SQLITE_LIMIT_COLUMN, -1);
}

// Entries with no row in sqlite_schema sort first, because a false IS NOT NULL orders before a
// true one. The rest then follow in rowid order.
std::vector<TableEntry> SqliteBackend::tables() {
    // Types come from the engine's own list; the order is the catalogue's (its rowid).
    SqliteStatement list(
        db_, QStringLiteral("SELECT t.type, t.name FROM pragma_table_list AS t "
                            "LEFT JOIN main.sqlite_schema AS s ON s.name = t.name "
                            "AND s.type IN ('table', 'view') "
                            "WHERE t.schema = 'main' ORDER BY s.rowid IS NOT NULL, s.rowid"));
    std::vector<TableEntry> entries;
    while (list.step()) {
        const QString kind = list.text(0);
        const QString name = list.text(1);
        QString type;
        // View and virtual are tested first, so a view whose name starts with sqlite_ stays a
        // VIEW. Any other table named sqlite_..., in any ASCII case, counts as a system table.
        if (kind == QLatin1String("view"))
            type = QStringLiteral("VIEW");
        else if (kind == QLatin1String("virtual"))
            type = QStringLiteral("VIRTUAL TABLE");
        else if (kind == QLatin1String("shadow") ||
                 asciiLower(name).startsWith(QLatin1String("sqlite_")))
            type = QStringLiteral("SYSTEM TABLE");
        else
            type = QStringLiteral("TABLE");
        entries.push_back({type, name});
    }
    return entries;
}

std::vector<ColumnInfo> SqliteBackend::columns(const QString& table) {
    SqliteStatement info(db_,
                         QStringLiteral("SELECT name, type FROM pragma_table_info(?1, 'main')"));
    info.bindText(1, table);
    std::vector<ColumnInfo> result;
    while (info.step())
        result.push_back({info.text(0), adoTypeForSqliteDeclaration(info.text(1))});
    // A table always has at least one column, so an empty list means that no table or view of this
    // name exists in main.
    if (result.empty())
        throw EngineError(ErrorNumber::TableNotFound,
                          QStringLiteral("The table '%1' does not exist.").arg(table));
    return result;
}

// Steps until the statement yields no more rows, so that a statement returning rows still runs to
// completion; the rows are thrown away.
void SqliteBackend::execute(const QString& sql) {
    SqliteStatement statement(db_, sql);
    while (statement.step()) {
    }
}

void SqliteBackend::beginWrite() {
    if (readOnly_)
        throw EngineError(ErrorNumber::ReadOnly,
                          QStringLiteral("The database is read-only and cannot be changed."));
    // IMMEDIATE takes the write lock at once, so a competing writer makes this fail after the busy
    // timeout rather than in the middle of the writing.
    execute(QStringLiteral("BEGIN IMMEDIATE"));
}

void SqliteBackend::commit() {
    execute(QStringLiteral("COMMIT"));
}

// Checking autocommit makes a rollback with no open transaction do nothing instead of raising an
// error.
void SqliteBackend::rollback() {
    if (!sqlite3_get_autocommit(db_))
        execute(QStringLiteral("ROLLBACK"));
}

void SqliteBackend::addTextColumn(const QString& table, const QString& column) {
    // A VARCHAR declaration gives the new column text affinity.
    execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 VARCHAR")
                .arg(quoteIdentifier(table), quoteIdentifier(column)));
}

void SqliteBackend::dropColumn(const QString& table, const QString& column) {
    execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                .arg(quoteIdentifier(table), quoteIdentifier(column)));
}

SqliteBackend::Identity SqliteBackend::identityOf(const QString& table) {
    SqliteStatement list(
        db_, QStringLiteral("SELECT wr FROM pragma_table_list(?1) WHERE schema = 'main'"));
    list.bindText(1, table);
    if (!list.step())
        throw EngineError(ErrorNumber::TableNotFound,
                          QStringLiteral("The table '%1' does not exist.").arg(table));
    // The wr column of table_list is 1 for a WITHOUT ROWID table; no row at all means that the
    // table does not exist.
    const bool withoutRowid = list.int64(0) != 0;
    Identity identity;
    if (!withoutRowid) {
        const std::vector<ColumnInfo> cols = columns(table);
        // The first of the three names that no column uses still reaches the rowid. For example, a
        // table with a column named rowid gets _rowid_.
        for (const char* alias : {"rowid", "_rowid_", "oid"}) {
            const QString name = QLatin1String(alias);
            const bool taken = std::any_of(cols.begin(), cols.end(), [&](const ColumnInfo& c) {
                return sameIdentifier(c.name, name);
            });
            if (!taken) {
                identity.rowidAlias = name;
                return identity;
            }
        }
    }
    // The pk column gives each key column's position in the key, so the key columns come out in
    // key order.
    SqliteStatement pk(db_, QStringLiteral("SELECT name FROM pragma_table_info(?1, 'main') "
                                           "WHERE pk > 0 ORDER BY pk"));
    pk.bindText(1, table);
    while (pk.step())
        identity.keyColumns << pk.text(0);
    if (identity.keyColumns.isEmpty()) {
        // A rowid table whose three rowid names are all taken by columns and which has no
        // primary key: the whole record is the best identity left.
        for (const ColumnInfo& column : columns(table))
            identity.keyColumns << column.name;
    }
    return identity;
}

} // namespace tw::data

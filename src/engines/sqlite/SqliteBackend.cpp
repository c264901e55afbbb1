/*
 * Opens an existing SQLite file as a backend and answers catalogue questions about its main
 * schema: which tables exist, what columns they have, and how names are quoted and compared. The
 * constructor decides read-only mode from the file's permission bits before opening, hands the
 * handle to SqliteCloser, and reads the catalogue once to find a bad file early. Undo, rows-table
 * and write work goes to free functions that take the backend itself; undoSplit and beginWrite
 * throw ReadOnly first when the file was opened read-only.
 */
#include "engines/sqlite/SqliteBackend.h"

#include "engine/EngineError.h"
#include "engines/sqlite/SqliteRowsTable.h"
#include "engines/sqlite/SqliteStatement.h"
#include "engines/sqlite/SqliteTypes.h"
#include "engines/sqlite/SqliteUndo.h"
#include "engines/sqlite/SqliteWriteSession.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace tw::sqlite {

namespace {

// How long a statement waits for another connection's lock before SQLite reports the database
// busy.
constexpr int busyTimeoutMs = 1000;

// A file without any write permission is read-only for us even where the process could
// write it anyway (as root does): the person marked it so.
bool markedReadOnly(const QString& path) {
    const auto writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (!(QFile::permissions(path) & writeBits))
        return true;
    // Some write bit is set, so access() decides whether this process may really write: a file
    // with mode 0644 owned by another user fails W_OK here.
    return ::access(QFile::encodeName(path).constData(), W_OK) != 0;
}

// Only ASCII letters are folded. 'ROWID' and 'rowid' compare equal, while 'Ä' and 'ä' stay
// different.
QString asciiLower(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 128)
            c = c.toLower();
    return out;
}

} // namespace

// A transaction still open (autocommit off) is rolled back before closing, so its pending changes
// are not kept. sqlite3_close_v2 does nothing for a null handle.
void SqliteCloser::operator()(sqlite3* db) const {
    if (db && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

SqliteBackend::SqliteBackend(const engine::OpenRequest& request) {
    // Decided from the file before opening; it chooses the open flags below and is checked again
    // by undoSplit and beginWrite.
    readOnly_ = markedReadOnly(request.address);
    if (readOnly_ && request.requireWrite)
        throw engine::EngineError(
            engine::ErrorNumber::ReadOnly,
            QStringLiteral("The database file '%1' is read-only; it cannot be "
                           "opened for changes.")
                .arg(QFileInfo(request.address).fileName()));
    // One thread uses a connection at a time, so SQLite's own locking of each call is waste.
    const int flags = (readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX;
    sqlite3* opened = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(request.address).constData(), &opened, flags, nullptr);
    db_.reset(opened); // owned from here on, also when opening failed
    // Throwing here still closes the handle: db_ is an already-constructed member, so unwinding
    // the constructor destroys it.
    if (rc != SQLITE_OK)
        throwSqliteError(handle(), rc, QStringLiteral("Could not open the database:"));
    sqlite3_busy_timeout(handle(), busyTimeoutMs);
    // A damaged or foreign file shows itself on the first read of the catalogue; find out now
    // rather than on the page that happens to read first.
    SqliteStatement probe(handle(), QStringLiteral("SELECT count(*) FROM main.sqlite_schema"));
    // Only the step matters; the count is never read.
    probe.step();
}

// Backtick quoting with each backtick doubled, so a`b becomes `a``b`.
QString SqliteBackend::quoteIdentifier(const QString& name) const {
    QString doubled = name;
    doubled.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + doubled + QLatin1Char('`');
}

// Only the file's own tables are ours to read: a schema is never written, so the name of an
// attached database cannot slip in.
QString SqliteBackend::quoteTable(const engine::TableRef& table) const {
    // An empty schema or any case of main passes. compare is non-zero for anything else, such as
    // temp or an attached name, and that is reported as a missing table.
    if (!table.schema.isEmpty() && table.schema.compare(QLatin1String("main"), Qt::CaseInsensitive))
        throw engine::EngineError(
            engine::ErrorNumber::TableNotFound,
            QStringLiteral("The table '%1.%2' does not exist.").arg(table.schema, table.name));
    return quoteIdentifier(table.name);
}

bool SqliteBackend::sameIdentifier(const QString& a, const QString& b) const {
    return asciiLower(a) == asciiLower(b);
}

int SqliteBackend::maxColumns() const {
    // A limit of -1 reads the connection's column limit without changing it.
    return sqlite3_limit(handle(), SQLITE_LIMIT_COLUMN, -1);
}

std::vector<engine::TableEntry> SqliteBackend::tables() {
    // Types come from the engine's own list; the order is the catalogue's (its rowid).
    SqliteStatement list(
        handle(), QStringLiteral("SELECT t.type, t.name FROM pragma_table_list AS t "
                                 "LEFT JOIN main.sqlite_schema AS s ON s.name = t.name "
                                 "AND s.type IN ('table', 'view') "
                                 "WHERE t.schema = 'main' ORDER BY s.rowid IS NOT NULL, s.rowid"));
    std::vector<engine::TableEntry> entries;
    while (list.step()) {
        const QString kind = list.text(0);
        const QString name = list.text(1);
        QString type;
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

std::vector<engine::ColumnInfo> SqliteBackend::columns(const engine::TableRef& ref) {
    const QString table = ref.name;
    quoteTable(ref);
    // table_xinfo, not table_info: generated columns are columns too, to pick and to collide with.
    SqliteStatement info(handle(),
                         QStringLiteral("SELECT name, type FROM pragma_table_xinfo(?1, 'main')"));
    info.bindText(1, table);
    std::vector<engine::ColumnInfo> result;
    while (info.step())
        result.push_back({info.text(0), adoTypeForDeclaration(info.text(1))});
    if (result.empty())
        throw engine::EngineError(engine::ErrorNumber::TableNotFound,
                                  QStringLiteral("The table '%1' does not exist.").arg(table));
    return result;
}

void SqliteBackend::execute(const QString& sql) {
    SqliteStatement statement(handle(), sql);
    // Steps to the end and discards any rows, so a statement that yields rows still runs fully.
    while (statement.step()) {
    }
}

QString SqliteBackend::textColumnType(const engine::TableRef& table) {
    SqliteStatement list(handle(), QStringLiteral("SELECT strict FROM pragma_table_list(?1) "
                                                  "WHERE schema = 'main'"));
    list.bindText(1, table.name);
    // A table not found in main gives no row and is treated as not STRICT, so it gets VARCHAR.
    const bool strict = list.step() && list.int64(0) != 0;
    return strict ? QStringLiteral("TEXT") : QStringLiteral("VARCHAR");
}

QStringList SqliteBackend::rowsTableColumns(const engine::TableRef& source, const QString& label) {
    // The rows table's columns, in order: the source's identity columns, then the position column,
    // then the label.
    QStringList names = rowsIdentityOf(*this, source).names;
    names << engine::positionColumn << label;
    return names;
}

std::optional<QString> SqliteBackend::rowsTableObstacle(const engine::TableRef& source,
                                                        const engine::RowsTableWork& work) {
    return sqlite::rowsTableObstacle(*this, source, work);
}

std::vector<engine::UndoEntry> SqliteBackend::undoEntries() {
    return undoEntriesOf(*this);
}

std::optional<engine::UndoEntry> SqliteBackend::undoEntry(const engine::TableRef& table) {
    return undoEntryOf(*this, table);
}

std::optional<QString> SqliteBackend::undoObstacle(const engine::TableRef& table) {
    return undoObstacleOf(*this, table);
}

bool SqliteBackend::undoSplit(const engine::TableRef& table,
                              const std::function<bool()>& keepGoing) {
    // The ReadOnly error is thrown here, before any undo work is handed on.
    if (readOnly_)
        throw engine::EngineError(
            engine::ErrorNumber::ReadOnly,
            QStringLiteral("The database is read-only and cannot be changed."));
    return undoLastSplit(*this, table, keepGoing);
}

bool SqliteBackend::forgetUndo(const engine::TableRef& table) {
    return forgetUndoOf(*this, table);
}

std::unique_ptr<engine::WriteSession> SqliteBackend::beginWrite(const engine::TableRef& table) {
    if (readOnly_)
        throw engine::EngineError(
            engine::ErrorNumber::ReadOnly,
            QStringLiteral("The database is read-only and cannot be changed."));
    return std::make_unique<SqliteWriteSession>(*this, table);
}

} // namespace tw::sqlite

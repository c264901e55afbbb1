/*
 * Keeps the undo of each table's last split in an SQLite file of its own beside the database.
 * Opening refuses anything at that path that is not a plain file, creates the file with the
 * database's permission bits when asked, and opens it without following links; a fresh file is
 * stamped with the program's application id, and any other file is refused unchanged. Each table
 * has at most one committed row and one pending row, keyed by name without case. A run's row is
 * written as pending, becomes the committed one at completion (replacing the old), and is then
 * marked undone. Every row names a table in this file holding the dropped values, and that table
 * is dropped along with the row.
 */
#include "engines/sqlite/SqliteUndoFile.h"

#include "engine/EngineError.h"
#include "engines/sqlite/SqliteStatement.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::sqlite {

namespace {

// "TwUn": the undo files of this program, told apart from any other SQLite file.
constexpr qint64 undoApplicationId = 0x5477556e;

// Same error number as the refusals of the undo checks.
[[noreturn]] void refuse(const QString& why) {
    throw engine::EngineError(engine::ErrorNumber::NotSplittable, why);
}

// Steps a statement to its end, ignoring rows.
void run(sqlite3* db, const QString& sql) {
    SqliteStatement statement(db, sql);
    while (statement.step()) {
    }
}

// Name lists are stored as compact JSON arrays of strings.
QString namesJson(const QStringList& names) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON array gives an empty list; an element that is not a string becomes an
// empty name.
QStringList namesFromJson(const QString& json) {
    QStringList names;
    for (const QJsonValue& name : QJsonDocument::fromJson(json.toUtf8()).array())
        names << name.toString();
    return names;
}

// Makes the file, readable by no one the database is not readable by, unless it is there.
void createPrivately(const QString& path, const QString& databasePath) {
    // The mode copies the database's read and write bits, dropping execute and special bits.
    // Example: a 0644 database gives 0644 before umask, and 0600 if the database cannot be
    // stat'ed.
    struct stat database {};
    const mode_t mode = ::stat(databasePath.toLocal8Bit().constData(), &database) == 0
                            ? database.st_mode & 0666
                            : 0600;
    // O_EXCL and O_NOFOLLOW fail if anything, a link included, is already at the path; that
    // failure is ignored, and the open that follows, having no create flag, fails if there is
    // still no file.
    const int fd =
        ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd >= 0)
        ::close(fd);
}

// The order fixes the indices splitOfRow reads and the ?1..?12 positions keepPending binds;
// `pending` is set on its own.
const char* const splitColumns = "table_name, state, made, field, rule, schema_before, "
                                 "schema_after, added, dropped, keys, records, kept";

KeptSplit splitOfRow(const SqliteStatement& row) {
    KeptSplit split;
    split.entry.table = row.text(0);
    // An unknown state word is read as Pending.
    split.entry.state =
        engine::undoStateFromWord(row.text(1)).value_or(engine::UndoEntry::State::Pending);
    split.entry.when = QDateTime::fromString(row.text(2), Qt::ISODate);
    split.field = row.text(3);
    split.rule = row.text(4).toUtf8();
    split.schemaBefore = row.text(5);
    split.schemaAfter = row.text(6);
    split.entry.added = namesFromJson(row.text(7));
    split.entry.dropped = namesFromJson(row.text(8));
    split.keys = namesFromJson(row.text(9));
    split.entry.records = row.int64(10);
    split.keptTable = row.text(11);
    return split;
}

} // namespace

QString databasePathOf(sqlite3* db) {
    // The name comes back empty for an in-memory database or null for none; both give an empty
    // path, which open refuses.
    const char* name = sqlite3_db_filename(db, "main");
    return name ? QString::fromUtf8(name) : QString();
}

QString SqliteUndoFile::pathFor(const QString& databasePath) {
    return databasePath + QStringLiteral(".tarrowind-undo");
}

std::unique_ptr<SqliteUndoFile> SqliteUndoFile::open(const QString& databasePath, bool create) {
    if (databasePath.isEmpty())
        refuse(QStringLiteral("A database in memory keeps no undo."));
    const QString path = pathFor(databasePath);
    struct stat found {};
    // lstat, not stat, so a symbolic link is seen as a link and refused.
    const bool exists = ::lstat(path.toLocal8Bit().constData(), &found) == 0;
    if (exists && !S_ISREG(found.st_mode))
        refuse(QStringLiteral("\"%1\" is not a plain file; undo leaves it alone.").arg(path));
    // No file and no create: nullptr, which keptSplitOf treats as nothing kept.
    if (!exists && !create)
        return nullptr;
    if (!exists)
        createPrivately(path, databasePath);
    sqlite3* raw = nullptr;
    // No create flag, so only the file created or found above is opened; NOFOLLOW refuses a link
    // put there since the lstat.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    // Wrapped before rc is checked, so a handle returned with an error is still closed.
    SqliteHandle db(raw);
    if (rc != SQLITE_OK)
        refuse(QStringLiteral("The undo file \"%1\" cannot be opened: %2")
                   .arg(path, QString::fromUtf8(sqlite3_errstr(rc))));
    std::unique_ptr<SqliteUndoFile> file(new SqliteUndoFile(std::move(db), path));
    file->prepareSchema();
    return file;
}

void SqliteUndoFile::prepareSchema() {
    SqliteStatement id(handle(), QStringLiteral("PRAGMA application_id"));
    // Both values are read before anything is written.
    const qint64 application = id.step() ? id.int64(0) : 0;
    SqliteStatement tables(handle(), QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    const bool empty = tables.step() && tables.int64(0) == 0;
    // Our id: an existing undo file, used as is. Id 0 and no schema objects: a new file, stamped
    // below. Anything else is refused.
    if (application == undoApplicationId)
        return;
    if (application != 0 || !empty)
        refuse(QStringLiteral("\"%1\" is not an undo file of this program; it is left as it is, "
                              "and no undo is kept or taken from it.")
                   .arg(path_));
    run(handle(), QStringLiteral("PRAGMA application_id = %1").arg(undoApplicationId));
    // A split being kept is a row of its own until its commit, so that a run that fails or is
    // cancelled leaves the undo of the split before it as it was.
    run(handle(), QStringLiteral("CREATE TABLE splits(table_name TEXT NOT NULL COLLATE NOCASE, "
                                 "pending INTEGER NOT NULL, state TEXT NOT NULL, made TEXT NOT "
                                 "NULL, field TEXT NOT NULL, rule TEXT NOT NULL, schema_before "
                                 "TEXT NOT NULL, schema_after TEXT, added TEXT NOT NULL, dropped "
                                 "TEXT NOT NULL, keys TEXT NOT NULL, records INTEGER NOT NULL, "
                                 "kept TEXT NOT NULL, PRIMARY KEY (table_name, pending))"));
}

// Lists pending and committed rows alike, by name; a pending row carries the state Pending.
std::vector<KeptSplit> SqliteUndoFile::splits() {
    SqliteStatement list(handle(), QStringLiteral("SELECT %1 FROM splits ORDER BY table_name")
                                       .arg(QLatin1String(splitColumns)));
    std::vector<KeptSplit> found;
    while (list.step())
        found.push_back(splitOfRow(list));
    return found;
}

std::optional<KeptSplit> SqliteUndoFile::split(const QString& table, bool pending) {
    SqliteStatement find(handle(),
                         QStringLiteral("SELECT %1 FROM splits WHERE table_name = ?1 AND pending "
                                        "= ?2")
                             .arg(QLatin1String(splitColumns)));
    find.bindText(1, table);
    find.bindInt(2, pending ? 1 : 0);
    if (!find.step())
        return std::nullopt;
    return splitOfRow(find);
}

// The primary key allows one pending row per table, so an earlier run's pending row and its values
// table go first; the committed row is not touched. The state is always written as Pending,
// whatever split.entry.state holds.
void SqliteUndoFile::keepPending(const KeptSplit& split) {
    remove(split.entry.table, true);
    SqliteStatement insert(handle(), QStringLiteral("INSERT INTO splits(%1, pending) VALUES (?1, "
                                                    "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                                                    "?12, 1)")
                                         .arg(QLatin1String(splitColumns)));
    insert.bindText(1, split.entry.table);
    insert.bindText(2, engine::undoStateWord(engine::UndoEntry::State::Pending));
    insert.bindText(3, split.entry.when.toString(Qt::ISODate));
    insert.bindText(4, split.field);
    insert.bindText(5, QString::fromUtf8(split.rule));
    insert.bindText(6, split.schemaBefore);
    insert.bindText(7, split.schemaAfter);
    insert.bindText(8, namesJson(split.entry.added));
    insert.bindText(9, namesJson(split.entry.dropped));
    insert.bindText(10, namesJson(split.keys));
    insert.bindInt(11, split.entry.records);
    insert.bindText(12, split.keptTable);
    insert.step();
}

// Without a pending row nothing changes. Otherwise the old committed row is removed first, because
// the key (table_name, pending) would refuse the flip while it exists.
void SqliteUndoFile::completePending(const QString& table, const QString& schemaAfter) {
    if (!split(table, true))
        return;
    remove(table, false);
    SqliteStatement update(handle(), QStringLiteral("UPDATE splits SET pending = 0, state = ?2, "
                                                    "schema_after = ?3 WHERE table_name = ?1 AND "
                                                    "pending = 1"));
    update.bindText(1, table);
    update.bindText(2, engine::undoStateWord(engine::UndoEntry::State::Complete));
    update.bindText(3, schemaAfter);
    update.step();
}

// Only the committed row changes, and its values table stays, so keptSplitOf still finds it and
// refuses a second undo.
void SqliteUndoFile::markUndone(const QString& table) {
    SqliteStatement update(handle(), QStringLiteral("UPDATE splits SET state = ?2 WHERE "
                                                    "table_name = ?1 AND pending = 0"));
    update.bindText(1, table);
    update.bindText(2, engine::undoStateWord(engine::UndoEntry::State::Undone));
    update.step();
}

// False, with nothing changed, when there is no such row.
bool SqliteUndoFile::remove(const QString& table, bool pending) {
    const std::optional<KeptSplit> kept = split(table, pending);
    if (!kept)
        return false;
    // Embedded double quotes are doubled so the name stays one quoted identifier; IF EXISTS lets a
    // row whose values table was never made still be deleted.
    run(handle(),
        QStringLiteral("DROP TABLE IF EXISTS \"%1\"")
            .arg(QString(kept->keptTable).replace(QLatin1Char('"'), QLatin1String("\"\""))));
    SqliteStatement drop(
        handle(), QStringLiteral("DELETE FROM splits WHERE table_name = ?1 AND pending = ?2"));
    drop.bindText(1, table);
    drop.bindInt(2, pending ? 1 : 0);
    drop.step();
    return true;
}

bool SqliteUndoFile::forget(const QString& table) {
    // The pending result is kept first so the committed removal always runs; true when either row
    // existed.
    const bool pending = remove(table, true);
    return remove(table, false) || pending;
}

void SqliteUndoFile::begin() {
    // IMMEDIATE takes the write lock at once rather than at the first write.
    run(handle(), QStringLiteral("BEGIN IMMEDIATE"));
}

void SqliteUndoFile::commit() {
    run(handle(), QStringLiteral("COMMIT"));
}

void SqliteUndoFile::rollback() {
    // Only when a transaction is open, so it can follow a commit or a failed begin without error.
    if (!sqlite3_get_autocommit(handle()))
        run(handle(), QStringLiteral("ROLLBACK"));
}

} // namespace tw::sqlite

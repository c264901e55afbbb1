/*
 * Adapts an Access file to the engine interfaces: listing and reading tables, counting pieces,
 * checking and applying splits, writing pieces into a new table and undoing splits. Reads go
 * through the parsed database held in db_. Changes go through a writer or session that works on
 * the file at path_, and reopen() then replaces db_ so that later reads see the changed file.
 * Access names carry no schema: tableName refuses one before any table is touched.
 */
#include "engines/access/AccessBackend.h"

#include "engine/EngineError.h"
#include "engines/access/AccessDatabase.h"
#include "engines/access/file/FileReplacement.h"
#include "engines/access/rows/ValueDecoding.h"
#include "engines/access/schema/AlterTable.h"
#include "engines/access/table/AccessCursors.h"
#include "engines/access/table/AccessRowsTable.h"
#include "engines/access/table/AccessWriteSession.h"
#include "engines/access/table/AccessWriter.h"
#include "engines/access/table/PieceTally.h"
#include "engines/access/table/WriteChecks.h"
#include "engines/access/undo/AccessUndo.h"

#include <QFileInfo>

namespace tw::access {

// Parses the page file under the file's name with the password, and keeps the path and password so
// that writers can open the file again.
std::shared_ptr<engine::Backend> openAccessFile(const engine::OpenRequest& request) {
    auto db = AccessDatabase::open(PageFile::open(request.address),
                                   QFileInfo(request.address).fileName(), request.password);
    return std::make_shared<AccessBackend>(std::move(db), request.address, request.password);
}

AccessBackend::AccessBackend(std::shared_ptr<AccessDatabase> db, QString path, QString password)
    : db_(std::move(db)), path_(std::move(path)), password_(std::move(password)) {}

// The file was replaced by a changed copy; what was read of the old one no longer holds.
void AccessBackend::reopen() {
    // Parses the file at path_ again with the stored password; db_ is replaced, not updated.
    db_ = AccessDatabase::open(PageFile::open(path_), QFileInfo(path_).fileName(), password_);
}

QString AccessBackend::quoteIdentifier(const QString& name) const {
    // A name holding "]" cannot go between brackets, so it is refused rather than quoted; Price
    // gives [Price].
    if (name.contains(QLatin1Char(']')))
        throw engine::EngineError(
            engine::ErrorNumber::SyntaxError,
            QStringLiteral("The name '%1' contains \"]\", which Access cannot "
                           "quote.")
                .arg(name));
    return QLatin1Char('[') + name + QLatin1Char(']');
}

bool AccessBackend::sameIdentifier(const QString& a, const QString& b) const {
    // Access matches names without regard to case: ID and id name one column.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::vector<engine::TableEntry> AccessBackend::tables() {
    return tableEntries(db_->objects());
}

const QString& AccessBackend::tableName(const engine::TableRef& table) const {
    if (!table.schema.isEmpty())
        throw engine::EngineError(
            engine::ErrorNumber::TableNotFound,
            QStringLiteral("The table '%1.%2' does not exist: Access files have "
                           "no schemas.")
                .arg(table.schema, table.name));
    // The reference points into the caller's TableRef and lasts only as long as it does.
    return table.name;
}

std::vector<engine::ColumnInfo> AccessBackend::columns(const engine::TableRef& table) {
    std::vector<engine::ColumnInfo> result;
    // The columns come in the order of the stored definition, each with the ADO type code of its
    // stored type.
    for (const ColumnDef& column : db_->table(tableName(table))->columns)
        result.push_back({column.name, adoTypeOf(column)});
    return result;
}

std::unique_ptr<engine::Cursor> AccessBackend::readRows(const engine::ReadRequest& request) {
    // Called only for its check: a schema throws before any cursor is made.
    tableName(request.table);
    return makeCursor(db_, request);
}

std::unique_ptr<engine::RowSource> AccessBackend::rowWindows(const engine::ReadRequest& request) {
    // Same check as readRows, before any rows are fetched.
    tableName(request.table);
    return makeRowSource(db_, request);
}

void AccessBackend::scanText(const engine::TableRef& table, const QString& column,
                             const std::function<bool(std::string_view)>& visit) {
    const std::unique_ptr<engine::RowReader> reader = makeRowReader(db_, tableName(table), column);
    // Stops as soon as visit returns false; each text view lasts only until the reader moves on.
    while (reader->next())
        if (!visit(reader->textUtf8()))
            return;
}

bool AccessBackend::tallyPieces(const engine::TableRef& table, const QString& column,
                                const engine::PieceCutter& cut, const engine::CutRule& rule,
                                const engine::PieceCheck& check, engine::PieceTally& tally,
                                const std::function<bool()>& keepGoing) {
    return tallyStoredPieces(*db_, tableName(table), column, cut, rule, check, tally, keepGoing);
}

void AccessBackend::execute(const QString& sql) {
    // The statement is parsed as an ALTER TABLE; any action other than AddText drops the named
    // column.
    const AlterTable statement = AlterTable::parse(sql);
    AccessWriter writer(path_, password_, statement.table);
    if (statement.action == AlterTable::Action::AddText)
        writer.table().addTextColumn(statement.column);
    else
        writer.table().dropColumn(statement.column);
    // The commit changes the file on disk, so reopen must follow or db_ would still describe the
    // file as it was.
    writer.commit();
    reopen();
}

std::unique_ptr<engine::WriteSession> AccessBackend::beginWrite(const engine::TableRef& table) {
    // The session changes the file itself and calls reopen through the captured this, so it must
    // not call that after the backend is gone.
    return std::make_unique<AccessWriteSession>(path_, password_, tableName(table),
                                                [this] { reopen(); });
}

std::optional<QString> AccessBackend::writeObstacle(const QString& table) const {
    try {
        // The file itself first: a second name, a file that is not regular or not writable
        // stops the run before its copy, so the dry run says so too.
        (void)FileReplacement::targetOf(path_);
    } catch (const engine::EngineError& error) {
        // A problem with the file itself comes back as the reason, whatever its error number.
        return error.description();
    }
    try {
        AccessWriter::checkWritable(*db_, table);
    } catch (const engine::EngineError& error) {
        // Only a refusal to split becomes the reason; any other error is thrown on to the caller.
        if (error.number() != engine::ErrorNumber::NotSplittable)
            throw;
        return error.description();
    }
    return std::nullopt;
}

std::optional<QString> AccessBackend::splitObstacle(const engine::TableRef& table,
                                                    const QStringList& drop,
                                                    const QStringList& add) {
    // Checks run from the file down: the file and table, each new column name, each column to
    // drop, then the column count. The first reason found is returned.
    const QString& name = tableName(table);
    if (const std::optional<QString> obstacle = writeObstacle(name))
        return obstacle;
    for (const QString& column : add)
        if (const std::optional<QString> obstacle = fieldNameObstacle(column))
            return obstacle;
    const auto definition = db_->table(name);
    for (const QString& column : drop)
        if (const std::optional<QString> obstacle = dropObstacle(db_, *definition, name, column))
            return obstacle;
    return columnCountObstacle(*definition, name, add.size());
}

std::optional<QString> AccessBackend::recordObstacle(const engine::TableRef& table,
                                                     const engine::SplitWork& work) {
    // The cut rule is turned into the stored-row form the writer checks records with.
    return AccessWriter::recordObstacle(db_, tableName(table), work.field, work.drop, work.add,
                                        work.cut, storedCutOf(work.rule));
}

engine::PieceCheck AccessBackend::pieceCheck(const engine::TableRef& table) {
    tableName(table);
    // Captures the file format by value, so the check does not hold db_ and keeps the format it
    // was made with after a reopen.
    return
        [format = db_->format()](std::string_view piece) { return pieceObstacle(format, piece); };
}

QStringList AccessBackend::rowsTableColumns(const engine::TableRef& source, const QString& label) {
    return tw::access::rowsTableColumns(*db_, tableName(source), label);
}

std::optional<QString> AccessBackend::rowsTableObstacle(const engine::TableRef& source,
                                                        const engine::RowsTableWork& work) {
    const QString& name = tableName(source);
    // The same file and table checks as a split, then the new table's own checks.
    if (const std::optional<QString> obstacle = writeObstacle(name))
        return obstacle;
    return tw::access::rowsTableObstacle(*db_, name, work);
}

namespace {

// The file itself, at the end of any links, as undo finds its backup beside it.
QString fileOf(const QString& path) {
    // canonicalFilePath gives the empty text for a file that does not exist; the path as given is
    // used then.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

} // namespace

std::vector<engine::UndoEntry> AccessBackend::undoEntries() {
    // Entries are kept at the resolved file, so every link to one file finds the same entries.
    return undoEntriesAt(fileOf(path_));
}

std::optional<engine::UndoEntry> AccessBackend::undoEntry(const engine::TableRef& table) {
    // The name is checked only when there is an entry to compare it with, so a schema and no
    // entries give nullopt, not an error.
    for (const engine::UndoEntry& entry : undoEntries())
        if (sameIdentifier(entry.table, tableName(table)))
            return entry;
    return std::nullopt;
}

std::optional<QString> AccessBackend::undoObstacle(const engine::TableRef& table) {
    return undoObstacleAt(fileOf(path_), tableName(table));
}

bool AccessBackend::undoSplit(const engine::TableRef& table, const std::function<bool()>&) {
    // keepGoing is not asked: undo runs to its end and returns true, and failures come as
    // exceptions.
    undoSplitAt(FileReplacement::targetOf(path_), tableName(table));
    reopen(); // the file is the one from before the split now
    return true;
}

bool AccessBackend::forgetUndo(const engine::TableRef&) {
    // The table is not used: forgetUndoAt is given only the file.
    return forgetUndoAt(fileOf(path_));
}

} // namespace tw::access

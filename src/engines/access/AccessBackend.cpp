#include "engines/access/AccessBackend.h"

#include "engine/EngineError.h"
#include "engines/access/AccessDatabase.h"
#include "engines/access/file/FileReplacement.h"
#include "engines/access/rows/ValueDecoding.h"
#include "engines/access/schema/AlterTable.h"
#include "engines/access/table/AccessCursors.h"
#include "engines/access/table/AccessWriteSession.h"
#include "engines/access/table/AccessWriter.h"
#include "engines/access/table/PieceTally.h"
#include "engines/access/table/WriteChecks.h"
#include "engines/access/undo/AccessUndo.h"

#include <QFileInfo>

namespace tw::data {

std::shared_ptr<Backend> openAccessFile(const OpenRequest& request) {
    auto db = access::AccessDatabase::open(access::PageFile::open(request.address),
                                           QFileInfo(request.address).fileName(), request.password);
    return std::make_shared<AccessBackend>(std::move(db), request.address, request.password);
}

AccessBackend::AccessBackend(std::shared_ptr<access::AccessDatabase> db, QString path,
                             QString password)
    : db_(std::move(db)), path_(std::move(path)), password_(std::move(password)) {}

// The file was replaced by a changed copy; what was read of the old one no longer holds.
void AccessBackend::reopen() {
    db_ = access::AccessDatabase::open(access::PageFile::open(path_), QFileInfo(path_).fileName(),
                                       password_);
}

QString AccessBackend::quoteIdentifier(const QString& name) const {
    if (name.contains(QLatin1Char(']')))
        throw EngineError(ErrorNumber::SyntaxError,
                          QStringLiteral("The name '%1' contains \"]\", which Access cannot "
                                         "quote.")
                              .arg(name));
    return QLatin1Char('[') + name + QLatin1Char(']');
}

bool AccessBackend::sameIdentifier(const QString& a, const QString& b) const {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::vector<TableEntry> AccessBackend::tables() {
    return access::tableEntries(db_->objects());
}

const QString& AccessBackend::tableName(const TableRef& table) const {
    if (!table.schema.isEmpty())
        throw EngineError(ErrorNumber::TableNotFound,
                          QStringLiteral("The table '%1.%2' does not exist: Access files have "
                                         "no schemas.")
                              .arg(table.schema, table.name));
    return table.name;
}

std::vector<ColumnInfo> AccessBackend::columns(const TableRef& table) {
    std::vector<ColumnInfo> result;
    for (const access::ColumnDef& column : db_->table(tableName(table))->columns)
        result.push_back({column.name, access::adoTypeOf(column)});
    return result;
}

std::unique_ptr<Cursor> AccessBackend::readRows(const ReadRequest& request) {
    tableName(request.table);
    return access::makeCursor(db_, request);
}

std::unique_ptr<RowSource> AccessBackend::rowWindows(const ReadRequest& request) {
    tableName(request.table);
    return access::makeRowSource(db_, request);
}

void AccessBackend::scanText(const TableRef& table, const QString& column,
                             const std::function<bool(std::string_view)>& visit) {
    const std::unique_ptr<RowReader> reader = access::makeRowReader(db_, tableName(table), column);
    while (reader->next())
        if (!visit(reader->textUtf8()))
            return;
}

bool AccessBackend::tallyPieces(const TableRef& table, const QString& column,
                                const PieceCutter& cut, const CutRule& rule,
                                const PieceCheck& check, PieceTally& tally,
                                const std::function<bool()>& keepGoing) {
    return access::tallyStoredPieces(*db_, tableName(table), column, cut, rule, check, tally,
                                     keepGoing);
}

void AccessBackend::execute(const QString& sql) {
    const access::AlterTable statement = access::AlterTable::parse(sql);
    access::AccessWriter writer(path_, password_, statement.table);
    if (statement.action == access::AlterTable::Action::AddText)
        writer.table().addTextColumn(statement.column);
    else
        writer.table().dropColumn(statement.column);
    writer.commit();
    reopen();
}

std::unique_ptr<WriteSession> AccessBackend::beginWrite(const TableRef& table) {
    return std::make_unique<access::AccessWriteSession>(path_, password_, tableName(table), db_,
                                                        [this] { reopen(); });
}

std::optional<QString> AccessBackend::splitObstacle(const TableRef& table, const QStringList& drop,
                                                    const QStringList& add) {
    const QString& name = tableName(table);
    try {
        // The file itself first: a second name, a file that is not regular or not writable
        // stops the run before its copy, so the dry run says so too.
        (void)access::FileReplacement::targetOf(path_);
    } catch (const EngineError& error) {
        return error.description();
    }
    try {
        access::AccessWriter::checkWritable(*db_, name);
    } catch (const EngineError& error) {
        if (error.number() != ErrorNumber::NotSplittable)
            throw;
        return error.description();
    }
    for (const QString& column : add)
        if (const std::optional<QString> obstacle = access::fieldNameObstacle(column))
            return obstacle;
    const auto definition = db_->table(name);
    for (const QString& column : drop)
        if (const std::optional<QString> obstacle =
                access::dropObstacle(db_, *definition, name, column))
            return obstacle;
    return access::columnCountObstacle(*definition, name, add.size());
}

std::optional<QString> AccessBackend::recordObstacle(const TableRef& table, const SplitWork& work) {
    return access::AccessWriter::recordObstacle(db_, tableName(table), work.field, work.drop,
                                                work.add, work.cut, access::storedCutOf(work.rule));
}

PieceCheck AccessBackend::pieceCheck(const TableRef& table) {
    tableName(table);
    return [format = db_->format()](std::string_view piece) {
        return access::pieceObstacle(format, piece);
    };
}

namespace {

// The file itself, at the end of any links, as undo finds its backup beside it.
QString fileOf(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

} // namespace

std::vector<engine::UndoEntry> AccessBackend::undoEntries() {
    return access::undoEntriesAt(fileOf(path_));
}

std::optional<engine::UndoEntry> AccessBackend::undoEntry(const TableRef& table) {
    for (const engine::UndoEntry& entry : undoEntries())
        if (sameIdentifier(entry.table, tableName(table)))
            return entry;
    return std::nullopt;
}

std::optional<QString> AccessBackend::undoObstacle(const TableRef& table) {
    return access::undoObstacleAt(fileOf(path_), tableName(table));
}

bool AccessBackend::undoSplit(const TableRef& table, const std::function<bool()>&) {
    access::undoSplitAt(access::FileReplacement::targetOf(path_), tableName(table));
    reopen(); // the file is the one from before the split now
    return true;
}

bool AccessBackend::forgetUndo(const TableRef&) {
    return access::forgetUndoAt(fileOf(path_));
}

} // namespace tw::data

/*
 * Adapts the native Access reader to the generic Backend interface. Opening builds an
 * AccessDatabase over a page file. Reads go through the cursors, row sources and row readers made
 * in AccessCursors. Every change is refused with an EngineError before the file is touched. Each
 * table reference passes through tableName first, which rejects any schema because Access files
 * have none. Names compare case-insensitively and are quoted in square brackets.
 */
#include "AccessBackend.h"

#include "../EngineError.h"
#include "AccessCursors.h"
#include "AccessDatabase.h"
#include "ValueDecoding.h"

#include <QFileInfo>

namespace tw::data {

std::shared_ptr<Backend> openAccessFile(const OpenRequest& request) {
    auto db = access::AccessDatabase::open(access::PageFile::open(request.address),
                                           QFileInfo(request.address).fileName(), request.password);
    return std::make_shared<AccessBackend>(std::move(db));
}

AccessBackend::AccessBackend(std::shared_ptr<access::AccessDatabase> db) : db_(std::move(db)) {}

// A closing bracket cannot be escaped inside brackets here, so such a name is refused instead of
// quoted: "Orders" gives [Orders], while "a]b" throws SyntaxError.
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

// Returns the bare name when no schema is given; a reference such as dbo.Orders throws
// TableNotFound instead.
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
    // Called only for its check, so a schema-qualified table fails before any cursor or reader is
    // built.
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
    // Walks the column row by row and stops at the first row for which visit returns false.
    while (reader->next())
        if (!visit(reader->textUtf8()))
            return;
}

// Never returns. It always throws NotSupported, naming the refused action and the file, so nothing
// after a call to it runs.
void AccessBackend::refuseChange(const QString& what) const {
    throw EngineError(ErrorNumber::NotSupported,
                      QStringLiteral("Access files cannot be changed yet: %1 '%2' was refused "
                                     "and the file was left as it was.")
                          .arg(what, db_->displayName()));
}

void AccessBackend::execute(const QString& sql) {
    refuseChange(QStringLiteral("the statement \"%1\" on").arg(sql.trimmed()));
}

std::unique_ptr<WriteSession> AccessBackend::beginWrite(const TableRef& table) {
    // Because refuseChange never returns, this member throws before any write session exists.
    refuseChange(QStringLiteral("writing to the table '%1' of").arg(tableName(table)));
}

} // namespace tw::data

#include "AccessBackend.h"

#include "../EngineError.h"
#include "AccessCursors.h"
#include "AccessDatabase.h"
#include "SelectStatement.h"
#include "ValueDecoding.h"

#include <QFileInfo>

namespace tw::data {

std::shared_ptr<Backend> openAccessFile(const OpenRequest& request) {
    auto db = access::AccessDatabase::open(access::PageFile::open(request.address),
                                           QFileInfo(request.address).fileName(), request.password);
    return std::make_shared<AccessBackend>(std::move(db));
}

AccessBackend::AccessBackend(std::shared_ptr<access::AccessDatabase> db) : db_(std::move(db)) {}

QString AccessBackend::formatName() const {
    switch (db_->header().version) {
    case access::JetVersion::Jet3:
        return QStringLiteral("Microsoft Access 97 (Jet 3)");
    case access::JetVersion::Jet4:
        return QStringLiteral("Microsoft Access 2000-2003 (Jet 4)");
    case access::JetVersion::Ace12:
        return QStringLiteral("Microsoft Access 2007 (ACE 12)");
    case access::JetVersion::Ace14:
        return QStringLiteral("Microsoft Access 2010 (ACE 14)");
    case access::JetVersion::Ace16:
        return QStringLiteral("Microsoft Access 2016 (ACE 16)");
    case access::JetVersion::Ace17:
        return QStringLiteral("Microsoft Access 2019 (ACE 17)");
    }
    return QStringLiteral("Microsoft Access");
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

std::vector<ColumnInfo> AccessBackend::columns(const QString& table) {
    std::vector<ColumnInfo> result;
    for (const access::ColumnDef& column : db_->table(table)->columns)
        result.push_back({column.name, access::adoTypeOf(column)});
    return result;
}

std::unique_ptr<Cursor> AccessBackend::query(const QString& sql) {
    return access::makeCursor(db_, access::SelectStatement::parse(sql));
}

std::unique_ptr<RowSource> AccessBackend::rowSource(const QString& sql) {
    return access::makeRowSource(db_, access::SelectStatement::parse(sql));
}

std::unique_ptr<RowReader> AccessBackend::readColumn(const QString& table, const QString& column) {
    return access::makeRowReader(db_, table, column);
}

void AccessBackend::refuseChange(const QString& what) const {
    throw EngineError(ErrorNumber::NotSupported,
                      QStringLiteral("Access files cannot be changed yet: %1 '%2' was refused "
                                     "and the file was left as it was.")
                          .arg(what, db_->displayName()));
}

void AccessBackend::execute(const QString& sql) {
    refuseChange(QStringLiteral("the statement \"%1\" on").arg(sql.trimmed()));
}

void AccessBackend::beginWrite() {
    refuseChange(QStringLiteral("writing to"));
}

void AccessBackend::commit() {
    refuseChange(QStringLiteral("committing changes to"));
}

// Nothing can have been changed, so there is nothing to undo; a rollback after a refused
// write must not hide the refusal behind an error of its own.
void AccessBackend::rollback() {}

void AccessBackend::addTextColumn(const QString& table, const QString& column) {
    refuseChange(QStringLiteral("adding the field '%1' to the table '%2' of").arg(column, table));
}

void AccessBackend::dropColumn(const QString& table, const QString& column) {
    refuseChange(
        QStringLiteral("removing the field '%1' from the table '%2' of").arg(column, table));
}

std::unique_ptr<RowWriter> AccessBackend::prepareWriter(const QString& table,
                                                        const QStringList& columns) {
    refuseChange(QStringLiteral("writing the fields %1 of the table '%2' of")
                     .arg(columns.join(QLatin1String(", ")), table));
}

} // namespace tw::data

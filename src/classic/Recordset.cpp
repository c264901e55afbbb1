/*
 * Wraps an engine cursor read forward only, with eof_ set by stepping onto the first row at open
 * and again on each MoveNext. Field and Fields keep a pointer to their recordset and read the
 * current row through openCursor, which throws NotOpen after Close or on a default-constructed
 * recordset, so a recordset must outlive every Field taken from it. Only recordsets opened from
 * SELECT text keep their request, and DataSource needs it to build a grid model.
 */
#include "classic/Recordset.h"

#include "classic/Connection.h"
#include "classic/RowWindowModel.h"
#include "classic/SelectText.h"
#include "engine/EngineError.h"

namespace tw::classic {

Recordset::Recordset(std::unique_ptr<engine::Cursor> cursor,
                     std::shared_ptr<engine::Backend> backend)
    : cursor_(std::move(cursor)), backend_(std::move(backend)) {
    readFirstRow();
}

void Recordset::Open(const QString& sql, Connection& connection, int, int) {
    // Closing first means a parse or read failure leaves the recordset closed rather than still
    // showing the rows of an earlier query.
    Close();
    engine::ReadRequest request = parseSelectText(sql);
    backend_ = connection.sharedBackend();
    // A name in one piece is read as the tables schema lists it (a server's schema.table).
    if (request.table.schema.isEmpty())
        request.table = backend_->tableNamed(request.table.name);
    // If this throws, backend_ is set but cursor_ stays empty, so isOpen() reports false.
    cursor_ = backend_->readRows(request);
    request_ = std::move(request);
    readFirstRow();
}

void Recordset::readFirstRow() {
    // A cursor starts before its first row; one next() puts it on row one or reports that there is
    // none.
    eof_ = !cursor_->next();
}

const engine::Cursor& Recordset::openCursor() const {
    if (!cursor_)
        throw engine::EngineError(
            engine::ErrorNumber::NotOpen,
            QStringLiteral("Operation is not allowed when the object is closed."));
    return *cursor_;
}

bool Recordset::Eof() const {
    openCursor();
    return eof_;
}

void Recordset::MoveNext() {
    openCursor();
    // Moving past the end is an error, not a no-op.
    if (eof_)
        throw engine::EngineError(
            engine::ErrorNumber::Eof,
            QStringLiteral("Either BOF or EOF is True, or the current record has "
                           "been deleted."));
    eof_ = !cursor_->next();
}

qint64 Recordset::RecordCount() {
    openCursor();
    return cursor_->rowCount();
}

std::shared_ptr<QAbstractItemModel> Recordset::DataSource() {
    openCursor();
    if (!request_)
        throw engine::EngineError(engine::ErrorNumber::NotSupported,
                                  QStringLiteral("This recordset cannot be shown in a grid."));
    // The model reads through a fresh row source built from the stored request, so it does not
    // depend on this cursor's position and keeps the engine alive itself.
    return std::make_shared<RowWindowModel>(backend_->rowWindows(*request_), backend_);
}

void Recordset::Close() {
    cursor_.reset();
    backend_.reset();
    request_.reset();
    eof_ = true;
}

int Fields::count() const {
    return owner_->openCursor().columnCount();
}

Field Fields::operator[](int index) const {
    // count() throws NotOpen first when the recordset is closed.
    if (index < 0 || index >= count())
        throw engine::EngineError(
            engine::ErrorNumber::ColumnNotFound,
            QStringLiteral("Item cannot be found in the collection corresponding "
                           "to the requested name or ordinal."));
    return Field(*owner_, index);
}

Field Fields::operator[](const QString& name) const {
    const engine::Cursor& cursor = owner_->openCursor();
    for (int c = 0; c < cursor.columnCount(); ++c)
        if (cursor.columnName(c).compare(name, Qt::CaseInsensitive) == 0)
            return Field(*owner_, c);
    throw engine::EngineError(
        engine::ErrorNumber::ColumnNotFound,
        QStringLiteral("Item cannot be found in the collection corresponding to "
                       "the requested name or ordinal."));
}

QString Field::Name() const {
    return owner_->openCursor().columnName(index_);
}

QVariant Field::Value() const {
    // eof_ is checked before the cursor, so on a closed recordset (eof_ is true) Value reports
    // EOF, not NotOpen.
    if (owner_->eof_)
        throw engine::EngineError(
            engine::ErrorNumber::Eof,
            QStringLiteral("Either BOF or EOF is True, or the current record has "
                           "been deleted."));
    return owner_->openCursor().value(index_);
}

int Field::Type() const {
    return owner_->openCursor().columnType(index_);
}

} // namespace tw::classic

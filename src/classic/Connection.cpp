/*
 * Opens a database through the engine registry from a parsed connection string and holds it in a
 * shared pointer that recordsets made from it also hold, so the engine stays alive while any of
 * them remains. sharedBackend, OpenSchema and Execute all go through backend(), which throws
 * NotOpen when nothing is open. OpenSchema answers only the tables schema, served as a two-column
 * in-memory cursor. Execute passes text on only when the engine also implements
 * StatementExecution.
 */
#include "classic/Connection.h"

#include "classic/ConnectionString.h"
#include "classic/Recordset.h"
#include "engine/AdoType.h"
#include "engine/EngineError.h"
#include "engine/EngineRegistry.h"
#include "engine/StatementExecution.h"

namespace tw::classic {

namespace {

// The tables schema as a small in-memory result, read like any other query.
class TableListCursor final : public engine::Cursor {
  public:
    explicit TableListCursor(std::vector<engine::TableEntry> rows) : rows_(std::move(rows)) {}
    int columnCount() const override { return 2; }
    QString columnName(int column) const override {
        return column == 0 ? QStringLiteral("TABLE_TYPE") : QStringLiteral("TABLE_NAME");
    }
    int columnType(int) const override { return engine::AdoType::VarWChar; }
    bool next() override { return ++position_ < rows_.size(); }
    QVariant value(int column) const override {
        const engine::TableEntry& row = rows_.at(position_);
        return column == 0 ? row.type : row.name;
    }
    qint64 rowCount() override { return qint64(rows_.size()); }

  private:
    std::vector<engine::TableEntry> rows_;
    // Starts one before the first row so the first next() wraps to 0: with two rows, next() gives
    // 0<2 true, then 1<2 true, then 2<2 false.
    std::size_t position_ = std::size_t(-1);
};

} // namespace

void Connection::Open(const QString& connectionString) {
    const DatabaseLocation location = parseConnectionString(connectionString);
    // The database may be changed only when Mode is exactly adModeReadWrite; assigning backend_
    // replaces any database this connection opened before.
    backend_ = engine::openDatabase({location.path, location.password, Mode == adModeReadWrite});
}

engine::Backend& Connection::backend() const {
    if (!backend_)
        throw engine::EngineError(
            engine::ErrorNumber::NotOpen,
            QStringLiteral("Operation is not allowed when the object is closed."));
    return *backend_;
}

std::shared_ptr<engine::Backend> Connection::sharedBackend() const {
    // Called only for its NotOpen throw, so a closed connection never hands out a null engine.
    backend();
    return backend_;
}

Recordset Connection::OpenSchema(int schema) {
    if (schema != adSchemaTables)
        throw engine::EngineError(engine::ErrorNumber::NotSupported,
                                  QStringLiteral("Schema %1 is not supported.").arg(schema));
    auto cursor = std::make_unique<TableListCursor>(backend().tables());
    // The recordset gets its own share of the engine, so it can still be read after this
    // connection is closed or destroyed.
    return Recordset(std::move(cursor), backend_);
}

void Connection::Execute(const QString& sql) {
    // The cast fails for an engine without text statements, and the error is raised before any
    // text reaches it.
    auto* statements = dynamic_cast<engine::StatementExecution*>(&backend());
    if (!statements)
        throw engine::EngineError(engine::ErrorNumber::NotSupported,
                                  QStringLiteral("This database's engine does not run statements "
                                                 "given as text. Nothing was changed."));
    statements->execute(sql);
}

void Connection::Close() {
    backend_.reset();
}

} // namespace tw::classic

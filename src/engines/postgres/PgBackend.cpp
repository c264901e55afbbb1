/*
 * Puts the engine's backend interface over one shared PostgreSQL connection, mostly by handing
 * each call to the pg helpers with the table name converted. A split goes through beginWrite,
 * which makes a fresh CountUnderLock shared by the backend and the new PgWriteSession. While that
 * session holds the table, a plain server-side tallyPieces on the same table records what it
 * counted there. applySplit hands those counts to the server fill only if the field and cut match.
 * Commit and rollback both empty the shared record, so counts never reach a later session or
 * outlive the lock they were taken under.
 */
#include "engines/postgres/PgBackend.h"

#include "engine/EngineError.h"
#include "engines/postgres/PgCatalogue.h"
#include "engines/postgres/PgClientFill.h"
#include "engines/postgres/PgRows.h"
#include "engines/postgres/PgRowsTable.h"
#include "engines/postgres/PgSplit.h"
#include "engines/postgres/PgSplitChecks.h"
#include "engines/postgres/PgUndo.h"

namespace tw::pg {

// What the counting pass of a write session saw of the values, under the session's lock: it
// holds for that session's fill of the same field cut the same way, and for nothing after.
struct CountUnderLock {
    // Set by the session's constructor and cleared, along with every other field, by its commit or
    // rollback; tallyPieces records nothing while it is false.
    bool open = false; // the session holds `table`
    pg::PgTableName table;
    std::optional<QString> field;
    QByteArray separator;
    bool lineBreak = false;
    pg::CountedValues values;

    // field stays nullopt until a counting pass finishes, so this fails before any count. A count
    // on "notes" cut at ";" without line breaks matches only a fill of "notes" with that same
    // separator and lineBreak false.
    bool sameCut(const QString& name, const engine::CutRule& rule) const {
        return field == name && separator == rule.separator() && lineBreak == rule.lineBreak;
    }
};

namespace {

pg::PgTableName nameOf(const engine::TableRef& table) {
    return {table.schema, table.name};
}

// The split's transaction: the table is held from beginWrite to commit or rollback, and the
// whole split is one rewrite on the server.
class PgWriteSession final : public engine::WriteSession,
                             public engine::RowsTableWriting,
                             public engine::SplitUndoKeeping {
  public:
    // The table check comes before the transaction, so a name that is not a table is refused with
    // NotSplittable and no transaction is opened. open_ is set only once beginSplitTransaction
    // returns.
    PgWriteSession(std::shared_ptr<pg::PgConnection> connection, const engine::TableRef& table,
                   std::shared_ptr<CountUnderLock> counted)
        : connection_(std::move(connection)), table_(nameOf(table)), counted_(std::move(counted)) {
        if (const std::optional<QString> refusal = pg::notATable(*connection_, table_))
            throw engine::EngineError(engine::ErrorNumber::NotSplittable, *refusal);
        pg::beginSplitTransaction(*connection_, table_);
        open_ = true;
        *counted_ = {true, table_, std::nullopt, {}, false, {}};
    }
    // rollback does nothing after a commit, because commit has already cleared open_.
    ~PgWriteSession() override {
        try {
            rollback();
        } catch (...) {
            // A lost connection has rolled back on the server already.
        }
    }

    engine::RecordIdentity recordIdentity() const override {
        return {{QStringLiteral("ctid")}, true};
    }

    // The type is qualified with pg_catalog so that no user type named text can be picked up.
    void addTextColumn(const QString& column) override {
        connection_->exec(QStringLiteral("ALTER TABLE ") + pg::quoteTable(table_) +
                          QStringLiteral(" ADD COLUMN ") + pg::quoteName(column) +
                          QStringLiteral(" pg_catalog.text"));
    }
    void dropColumn(const QString& column) override {
        connection_->exec(QStringLiteral("ALTER TABLE ") + pg::quoteTable(table_) +
                          QStringLiteral(" DROP COLUMN ") + pg::quoteName(column));
    }

    // fieldNamed runs a fresh catalogue lookup, so a field that is gone throws ColumnNotFound
    // here, before anything is sent.
    engine::SplitApplied applySplit(const engine::SplitWork& work,
                                    engine::SplitProgress& progress) override {
        pg::ServerSplit split;
        split.table = table_;
        split.field = fieldNamed(work.field);
        split.drop = work.drop;
        split.add = work.add;
        split.rule = work.rule;
        if (!work.rule.plain())
            split.clientCut = work.cut; // the server's functions follow the plain cut only
        split.countedRecords = work.countedRecords;
        split.countedWithPieces = work.countedWithPieces;
        // Counts are reused only when this session's own counting pass, still under its lock, cut
        // the same field the same way. Otherwise split.counted stays empty.
        if (counted_->open && counted_->sameCut(work.field, work.rule))
            split.counted = counted_->values;
        return pg::splitOnServer(*connection_, split, progress);
    }

    // The field's type OID goes along so the server can read its values in their own type.
    engine::RowsTableApplied writeRowsTable(const engine::RowsTableWork& work,
                                            engine::SplitProgress& progress) override {
        return pg::writeRowsTable(*connection_, table_, fieldNamed(work.field).typeOid, work,
                                  progress);
    }

    void keepForUndo(const engine::SplitWork& work, qint64 records) override {
        pg::keepSplitForUndo(*connection_, table_, work, records);
    }
    void undoCommitted() override { pg::markSplitCommitted(*connection_, table_); }

    // The counts are cleared before COMMIT, so they are gone even if COMMIT throws. open_ then
    // stays true, and the destructor's rollback still issues ROLLBACK if the connection reports an
    // open transaction.
    void commit() override {
        *counted_ = {};
        connection_->exec(QStringLiteral("COMMIT"));
        open_ = false;
    }
    // Safe to call more than once. ROLLBACK is sent only while this session's transaction is open
    // and the connection is still inside one.
    void rollback() override {
        *counted_ = {};
        if (open_ && connection_->inTransaction())
            connection_->exec(QStringLiteral("ROLLBACK"));
        open_ = false;
    }

  private:
    // Names are compared exactly, as sameIdentifier does, and each call queries the catalogue
    // again instead of caching.
    pg::PgColumn fieldNamed(const QString& name) {
        for (const pg::PgColumn& column : pg::listColumns(*connection_, table_))
            if (column.name == name)
                return column;
        throw engine::EngineError(engine::ErrorNumber::ColumnNotFound,
                                  QStringLiteral("The table has no field named '") + name +
                                      QStringLiteral("'."));
    }

    std::shared_ptr<pg::PgConnection> connection_;
    pg::PgTableName table_;
    std::shared_ptr<CountUnderLock> counted_;
    bool open_ = false;
};

} // namespace

// Either a standby in recovery or a server whose default transactions are read-only makes the
// backend read-only. The boolean arrives in text form, so "t" means true. Only requireWrite turns
// this into an error; otherwise the backend opens and beginWrite refuses later.
PgBackend::PgBackend(const engine::OpenRequest& request)
    : connection_(std::make_shared<pg::PgConnection>(request.address, request.password)) {
    const pg::PgResult facts = connection_->exec(
        QStringLiteral("SELECT pg_catalog.pg_is_in_recovery() OR "
                       "pg_catalog.current_setting('default_transaction_read_only') = 'on'"));
    readOnly_ = facts.bytes(0, 0) == "t";
    if (readOnly_ && request.requireWrite)
        throw engine::EngineError(engine::ErrorNumber::ReadOnly,
                                  QStringLiteral("The server %1 takes no changes (a standby, or "
                                                 "read-only transactions); it cannot be opened for "
                                                 "changes.")
                                      .arg(connection_->where()));
}

QString PgBackend::quoteIdentifier(const QString& name) const {
    return pg::quoteName(name);
}

QString PgBackend::quoteTable(const engine::TableRef& table) const {
    return pg::quoteTable(nameOf(table));
}

engine::TableRef PgBackend::tableNamed(const QString& listedName) const {
    const pg::PgTableName table = pg::listedTable(*connection_, listedName);
    return {table.schema, table.name};
}

// Only the kind and the listed name are passed on; the parsed schema and table stay in the pg
// layer.
std::vector<engine::TableEntry> PgBackend::tables() {
    std::vector<engine::TableEntry> entries;
    for (const pg::PgTableEntry& entry : pg::listTables(*connection_))
        entries.push_back({entry.type, entry.listed});
    return entries;
}

std::vector<engine::ColumnInfo> PgBackend::columns(const engine::TableRef& table) {
    std::vector<engine::ColumnInfo> result;
    for (const pg::PgColumn& column : pg::listColumns(*connection_, nameOf(table)))
        result.push_back({column.name, column.adoType});
    return result;
}

std::unique_ptr<engine::Cursor> PgBackend::readRows(const engine::ReadRequest& request) {
    return pg::openTableCursor(connection_, nameOf(request.table), request.columns);
}

std::unique_ptr<engine::RowSource> PgBackend::rowWindows(const engine::ReadRequest& request) {
    return pg::openTableWindows(connection_, nameOf(request.table), request.columns);
}

// The field's type decides the text expression, so every value reaches visit in the same text form
// the fill cuts. A missing field throws after the whole column list has been checked.
void PgBackend::scanText(const engine::TableRef& table, const QString& column,
                         const std::function<bool(std::string_view)>& visit) {
    const pg::PgTableName name = nameOf(table);
    for (const pg::PgColumn& field : pg::listColumns(*connection_, name))
        if (field.name == column) {
            connection_->copyText(QStringLiteral("SELECT ") +
                                      pg::textFormExpression(pg::quoteName(column), field.typeOid) +
                                      QStringLiteral(" FROM ") + pg::quoteTable(name),
                                  visit);
            return;
        }
    throw engine::EngineError(engine::ErrorNumber::ColumnNotFound,
                              QStringLiteral("The table has no field named '") + column +
                                  QStringLiteral("'."));
}

// Returns false when pg::tallyOnServer does, and throws ColumnNotFound when the field is missing.
bool PgBackend::tallyPieces(const engine::TableRef& table, const QString& column,
                            const engine::PieceCutter& cut, const engine::CutRule& rule,
                            const engine::PieceCheck& check, engine::PieceTally& tally,
                            const std::function<bool()>& keepGoing) {
    // A check of every piece needs the pieces here, and only a plain rule is cut on the server.
    if (check || !rule.plain())
        return engine::Backend::tallyPieces(table, column, cut, rule, check, tally, keepGoing);
    // Counts are recorded only for the table the open session holds. A count of another table, or
    // one with no session open, records nothing.
    const pg::PgTableName name = nameOf(table);
    // Under a write session's lock the pass also notes what the fill may go by.
    CountUnderLock* const underLock =
        countUnderLock_ && countUnderLock_->open && countUnderLock_->table == name
            ? countUnderLock_.get()
            : nullptr;
    for (const pg::PgColumn& field : pg::listColumns(*connection_, name))
        if (field.name == column) {
            // The old field is cleared before counting. A pass that stops, fails or throws then
            // leaves nothing that sameCut could match with counts from an earlier pass.
            if (underLock)
                underLock->field.reset();
            pg::CountedValues values;
            if (!pg::tallyOnServer(*connection_, name, field, rule, tally, keepGoing,
                                   underLock ? &values : nullptr))
                return false;
            // Field, cut and values are stored together only after a complete pass, so sameCut
            // never pairs one pass's cut with another pass's values.
            if (underLock) {
                underLock->field = column;
                underLock->separator = rule.separator();
                underLock->lineBreak = rule.lineBreak;
                underLock->values = values;
            }
            return true;
        }
    throw engine::EngineError(engine::ErrorNumber::ColumnNotFound,
                              QStringLiteral("The table has no field named '") + column +
                                  QStringLiteral("'."));
}

std::optional<QString> PgBackend::splitObstacle(const engine::TableRef& table,
                                                const QStringList& drop, const QStringList& add) {
    return pg::splitObstacle(*connection_, nameOf(table), drop, add);
}

// A plain rule needs no client-side pieces. Any other rule depends on what piecesTableObstacle
// finds.
std::optional<QString> PgBackend::recordObstacle(const engine::TableRef&,
                                                 const engine::SplitWork& work) {
    if (work.rule.plain())
        return std::nullopt; // the server cuts on its own
    return pg::piecesTableObstacle(*connection_);
}

// The new table's columns are the source's key columns, then the position column, then the label.
// A key (id) with label "part" gives id, the position column, part.
QStringList PgBackend::rowsTableColumns(const engine::TableRef& source, const QString& label) {
    QStringList names = pg::rowsKeyOf(*connection_, nameOf(source)).names;
    names << engine::positionColumn << label;
    return names;
}

std::optional<QString> PgBackend::rowsTableObstacle(const engine::TableRef& source,
                                                    const engine::RowsTableWork& work) {
    return pg::rowsTableObstacle(*connection_, nameOf(source), work);
}

// Each session gets a new record. A session still alive from before keeps its old one, and
// tallyPieces now fills only the newest.
std::unique_ptr<engine::WriteSession> PgBackend::beginWrite(const engine::TableRef& table) {
    if (readOnly_)
        throw engine::EngineError(engine::ErrorNumber::ReadOnly,
                                  QStringLiteral("The server takes no changes; the table cannot be "
                                                 "changed."));
    countUnderLock_ = std::make_shared<CountUnderLock>();
    return std::make_unique<PgWriteSession>(connection_, table, countUnderLock_);
}

// The undo calls below hand straight to PgUndo, each with the table name converted.
std::vector<engine::UndoEntry> PgBackend::undoEntries() {
    return pg::undoEntriesOf(*connection_);
}

std::optional<engine::UndoEntry> PgBackend::undoEntry(const engine::TableRef& table) {
    return pg::undoEntryOf(*connection_, nameOf(table));
}

std::optional<QString> PgBackend::undoObstacle(const engine::TableRef& table) {
    return pg::undoObstacleOf(*connection_, nameOf(table));
}

bool PgBackend::undoSplit(const engine::TableRef& table, const std::function<bool()>& keepGoing) {
    return pg::undoLastSplit(*connection_, nameOf(table), keepGoing);
}

bool PgBackend::forgetUndo(const engine::TableRef& table) {
    return pg::forgetUndoOf(*connection_, nameOf(table));
}

} // namespace tw::pg

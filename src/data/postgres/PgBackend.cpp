/*
 * Serves a PostgreSQL server. Reads accept only two SELECT forms, which are parsed into a table
 * and an optional column and served by cursors or row windows over that table. Writes run inside a
 * transaction begun by beginWrite and ended by commit or rollback. While a transaction is open,
 * the first table resolved through tableOf is locked ACCESS EXCLUSIVE under a lock timeout, and
 * later tables are not locked. readColumn and prepareWriter always throw; a split goes through
 * writePieces, which hands the work to the server with progress reported from its count.
 */
#include "PgBackend.h"

#include "PgCatalogue.h"
#include "PgRows.h"
#include "PgSplit.h"
#include "data/EngineError.h"

#include <QRegularExpression>

namespace tw::data {

namespace {

// The error is returned rather than thrown, so callers write "throw notHere()".
EngineError notHere() {
    return EngineError(ErrorNumber::NotSupported,
                       QStringLiteral("The server engine writes on the server only."));
}

// The table named by the program's own reading statements: "SELECT * FROM t" and
// "SELECT <column> FROM t", the names in double quotes, back-quotes or brackets.
struct SelectText {
    QString column; // empty: every column
    QString table;
};

// Matching double quotes or back-quotes are stripped, and a doubled quote inside collapses to one,
// so "a""b" gives a"b. Brackets are stripped without any unescaping. Anything else is only
// trimmed.
QString unquoted(QString name) {
    name = name.trimmed();
    if (name.size() >= 2) {
        const QChar open = name.front();
        const QChar close = name.back();
        if ((open == QLatin1Char('"') && close == QLatin1Char('"')) ||
            (open == QLatin1Char('`') && close == QLatin1Char('`')))
            return name.mid(1, name.size() - 2).replace(QString(2, open), QString(open));
        if (open == QLatin1Char('[') && close == QLatin1Char(']'))
            return name.mid(1, name.size() - 2);
    }
    return name;
}

SelectText parseSelect(const QString& sql) {
    // The column must be * or a single quoted name; a bare column name does not match and gives
    // SyntaxError. The table part is everything up to an optional trailing ";". For example,
    // SELECT "Name" FROM public."People"; gives the column Name and the table text
    // public."People", which unquoted leaves as it is for parseListedName.
    static const QRegularExpression form(
        QStringLiteral("^\\s*SELECT\\s+(\\*|\"(?:[^\"]|\"\")*\"|`(?:[^`]|``)*`|\\[[^\\]]*\\])"
                       "\\s+FROM\\s+(.+?)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = form.match(sql);
    if (!match.hasMatch())
        throw EngineError(ErrorNumber::SyntaxError,
                          QStringLiteral("The server engine reads whole tables and columns "
                                         "only; this statement is not one of those."));
    const QString column = match.captured(1);
    return {column == QLatin1String("*") ? QString() : unquoted(column),
            unquoted(match.captured(2))};
}

} // namespace

PgBackend::PgBackend(const OpenRequest& request)
    : connection_(std::make_shared<pg::PgConnection>(request.address, request.password)) {
    // One round trip gets both the version and whether the server refuses writes, either because
    // it is in recovery or because transactions default to read-only.
    const pg::PgResult facts = connection_->exec(
        QStringLiteral("SELECT current_setting('server_version'), pg_is_in_recovery() OR "
                       "current_setting('default_transaction_read_only') = 'on'"));
    version_ = facts.text(0, 0);
    // The server's text form of true is "t".
    readOnly_ = facts.bytes(0, 1) == "t";
    if (readOnly_ && request.requireWrite)
        throw EngineError(ErrorNumber::ReadOnly,
                          QStringLiteral("The server %1 takes no changes (a standby, or "
                                         "read-only transactions); it cannot be opened for "
                                         "changes.")
                              .arg(connection_->where()));
}

QString PgBackend::formatName() const {
    return QStringLiteral("PostgreSQL ") + version_;
}

QString PgBackend::quoteIdentifier(const QString& name) const {
    return pg::quoteName(name);
}

pg::PgTableName PgBackend::tableOf(const QString& listed) {
    const pg::PgTableName table = pg::parseListedName(listed);
    lockIfWriting(table);
    return table;
}

void PgBackend::lockIfWriting(const pg::PgTableName& table) {
    if (!writing_ || lockedTable_)
        return;
    // SET LOCAL lasts only until the transaction ends, so the timeout does not outlive commit or
    // rollback.
    connection_->exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(pg::lockWaitMs));
    connection_->exec(
        QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(pg::quoteTable(table)));
    // lockedTable_ is recorded only after both statements return, so every later tableOf in this
    // transaction skips locking.
    lockedTable_ = pg::quoteTable(table);
}

std::vector<TableEntry> PgBackend::tables() {
    std::vector<TableEntry> entries;
    for (const pg::PgTableEntry& entry : pg::listTables(*connection_))
        entries.push_back({entry.type, entry.listed});
    return entries;
}

std::vector<ColumnInfo> PgBackend::columns(const QString& table) {
    std::vector<ColumnInfo> result;
    for (const pg::PgColumn& column : pg::listColumns(*connection_, tableOf(table)))
        result.push_back({column.name, column.adoType});
    return result;
}

std::unique_ptr<Cursor> PgBackend::query(const QString& sql) {
    const SelectText select = parseSelect(sql);
    // An empty column list asks for every column.
    return pg::openTableCursor(connection_, tableOf(select.table),
                               select.column.isEmpty() ? QStringList()
                                                       : QStringList{select.column});
}

void PgBackend::execute(const QString& sql) {
    // The text is sent to the server as it is, with no parsing or locking.
    connection_->exec(sql);
}

std::unique_ptr<RowSource> PgBackend::rowSource(const QString& sql) {
    const SelectText select = parseSelect(sql);
    return pg::openTableWindows(connection_, tableOf(select.table),
                                select.column.isEmpty() ? QStringList()
                                                        : QStringList{select.column});
}

void PgBackend::beginWrite() {
    if (readOnly_)
        throw EngineError(ErrorNumber::ReadOnly,
                          QStringLiteral("The server takes no changes; the table cannot be "
                                         "changed."));
    connection_->exec(QStringLiteral("BEGIN"));
    writing_ = true;
    // Clearing lockedTable_ makes the new transaction lock its table again at first use.
    lockedTable_.reset();
}

void PgBackend::commit() {
    connection_->exec(QStringLiteral("COMMIT"));
    writing_ = false;
}

void PgBackend::rollback() {
    // writing_ is cleared first, and ROLLBACK is sent only when the connection reports an open
    // transaction, so rollback may be called when none is open.
    writing_ = false;
    if (connection_->inTransaction())
        connection_->exec(QStringLiteral("ROLLBACK"));
}

void PgBackend::addTextColumn(const QString& table, const QString& column) {
    connection_->exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 text")
                          .arg(pg::quoteTable(tableOf(table)), pg::quoteName(column)));
}

void PgBackend::dropColumn(const QString& table, const QString& column) {
    connection_->exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                          .arg(pg::quoteTable(tableOf(table)), pg::quoteName(column)));
}

std::unique_ptr<RowReader> PgBackend::readColumn(const QString&, const QString&) {
    throw notHere();
}

std::unique_ptr<RowWriter> PgBackend::prepareWriter(const QString&, const QStringList&) {
    throw notHere();
}

void PgBackend::scanText(const QString& table, const QString& column,
                         const std::function<bool(std::string_view)>& visit) {
    const pg::PgTableName name = tableOf(table);
    // Column names are compared exactly, as in sameIdentifier. The column's type OID chooses the
    // expression that renders each value as text.
    for (const pg::PgColumn& field : pg::listColumns(*connection_, name))
        if (field.name == column) {
            connection_->copyText(
                QStringLiteral("SELECT %1 FROM %2")
                    .arg(pg::textFormExpression(pg::quoteName(column), field.typeOid),
                         pg::quoteTable(name)),
                visit);
            return;
        }
    throw EngineError(ErrorNumber::ColumnNotFound,
                      QStringLiteral("The table '%1' has no field named '%2'.").arg(table, column));
}

PieceWriteResult PgBackend::writePieces(const QString& table, const QString& field,
                                        const QStringList& columns, const PieceCutter& cut,
                                        PieceProgress& progress) {
    // Only a RuleCutter works here, because the cut must be sent to the server as its separator
    // and line-break rule instead of running as code.
    const RuleCutter* ruled = cut.target<RuleCutter>();
    if (!ruled)
        throw EngineError(ErrorNumber::NotSupported,
                          QStringLiteral("The server engine needs to know where values are "
                                         "cut."));
    pg::ServerSplit split;
    split.table = tableOf(table);
    for (const pg::PgColumn& column : pg::listColumns(*connection_, split.table))
        if (column.name == field)
            split.field = column;
    split.add = columns;
    split.rule = {ruled->rule.separator, ruled->rule.lineBreak};
    qint64 reported = 0;
    // The server reports how many records it has passed. reported catches up one recordDone call
    // at a time, and the pause answer decides whether the server goes on.
    const pg::ServerSplitDone done = pg::fillOnServer(*connection_, split, [&](qint64 passed) {
        for (; reported < passed; ++reported)
            progress.recordDone(reported + 1);
        // What the bar shows: the server's statement has no record of ours to name.
        return progress.pause([passed] {
            return std::function<QString()>([passed] {
                return QStringLiteral("Filling the new columns on the server: %1 records")
                    .arg(passed);
            });
        });
    });
    PieceWriteResult result;
    result.stopped = done.stopped;
    result.recordsWritten = done.recordsWritten;
    // A stopped run reports only the records already announced. Otherwise the remaining ones are
    // announced here: if the last report was 800 of 1000 records, recordDone is called for 801 to
    // 1000.
    result.records = done.stopped ? reported : done.records;
    if (!done.stopped)
        for (; reported < done.records; ++reported)
            progress.recordDone(reported + 1);
    return result;
}

} // namespace tw::data

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::data {

// One column as the catalogue describes it.
struct ColumnInfo {
    QString name;
    int adoType = 0;
};

// One row of the tables schema: "TABLE", "SYSTEM TABLE", "VIEW", "LINK", ...
struct TableEntry {
    QString type;
    QString name;
};

// Forward-only rows of one query. value() of a Null is a null QVariant.
class Cursor {
  public:
    virtual ~Cursor() = default;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual int columnType(int column) const = 0; // an AdoType code
    // Moves to the next row; false once past the last row.
    virtual bool next() = 0;
    virtual QVariant value(int column) const = 0;
    // The true number of rows of the whole query, however far the cursor has read.
    virtual qint64 rowCount() = 0;
};

// Random access to a query's rows in windows, for grids. Holds no open read between calls,
// so a preview never blocks a writer.
class RowSource {
  public:
    virtual ~RowSource() = default;
    virtual QStringList columnNames() const = 0;
    virtual qint64 rowCount() = 0;
    virtual std::vector<std::vector<QVariant>> fetch(qint64 offset, int count) = 0;
};

// The identity of one record as the reading pass hands it out and the writing pass uses it:
// SQLite's rowid, the Access engine's row position, or the primary key's values where a table
// has no single integer identity.
struct RowKey {
    qint64 id = 0;
    QVariantList parts; // used only when the table has no integer identity
};

// Streams one column of a table with each record's identity, in the table's order.
class RowReader {
  public:
    virtual ~RowReader() = default;
    virtual bool next() = 0;
    virtual const RowKey& key() const = 0;
    virtual const QVariant& value() const = 0;
    // The value's text form (see valueText) as UTF-8, Null giving the empty text; valid until
    // the next call of next(). Backends that hold text as UTF-8 hand it out without copying.
    virtual std::string_view textUtf8();

  private:
    std::string text_;
};

// Writes the new columns of one record by its identity with one prepared statement.
// Columns without a value (a nullopt, anything after it, or beyond the values given) are
// written as Null: the run writes only into columns it has just added.
class RowWriter {
  public:
    virtual ~RowWriter() = default;
    virtual void write(const RowKey& key, const std::vector<std::optional<QString>>& values) = 0;
    // The same with the values as UTF-8: value c goes into column c, columns beyond the
    // values are left Null. The views need only last for the call.
    virtual void writeUtf8(const RowKey& key, const std::vector<std::string_view>& values);
    // The statement of the last write with its values filled in, for display only.
    virtual QString lastStatementText() const = 0;
    // The same, built only when it is called: the function owns what it needs and may outlive
    // the writer.
    virtual std::function<QString()> lastStatementLater() const;
};

// Cuts a value's text (UTF-8) into pieces that view into it.
using PieceCutter =
    std::function<void(std::string_view value, std::vector<std::string_view>& pieces)>;

// Where a cutter cuts: at every occurrence of `separator` (UTF-8; empty cuts nothing), and for
// line breaks at CR LF as at a lone LF.
struct CutRule {
    QByteArray separator;
    bool lineBreak = false;
};

// A PieceCutter that also says its rule, so that an engine which cuts on the server follows
// the same rule (PieceCutter::target<RuleCutter>()); every other engine just calls it.
struct RuleCutter {
    CutRule rule;
    PieceCutter cut;
    void operator()(std::string_view value, std::vector<std::string_view>& pieces) const {
        cut(value, pieces);
    }
};

// What writePieces tells its caller while it works.
class PieceProgress {
  public:
    virtual ~PieceProgress() = default;
    // After each record, in the table's order. Must be cheap: no events are processed here.
    virtual void recordDone(qint64 records) = 0;
    // Between statements: the caller may let the window catch up and show the last statement
    // (`lastStatement` makes its text function). False stops the writing; what was written
    // stays written, inside the transaction.
    virtual bool pause(const std::function<std::function<QString()>()>& lastStatement) = 0;
};

struct PieceWriteResult {
    qint64 records = 0;                     // records passed
    qint64 recordsWritten = 0;              // those that had at least one piece
    bool stopped = false;                   // pause() said false
    std::function<QString()> lastStatement; // of the last record written; empty if none
};

// What a database engine offers the program. Each backend quotes identifiers in one place of
// its own, and values always travel as bound parameters.
class Backend {
  public:
    virtual ~Backend() = default;

    virtual QString formatName() const = 0;
    virtual bool isReadOnly() const = 0;
    virtual QString quoteIdentifier(const QString& name) const = 0;
    // Whether two identifiers name the same object as this engine compares names.
    virtual bool sameIdentifier(const QString& a, const QString& b) const = 0;
    virtual int maxColumns() const = 0;

    virtual std::vector<TableEntry> tables() = 0;
    virtual std::vector<ColumnInfo> columns(const QString& table) = 0;

    // One statement; text after the first statement is refused, never run.
    virtual std::unique_ptr<Cursor> query(const QString& sql) = 0;
    virtual void execute(const QString& sql) = 0;
    virtual std::unique_ptr<RowSource> rowSource(const QString& sql) = 0;

    // Writing. Backends that cannot write yet throw an EngineError from these.
    virtual void beginWrite() = 0; // takes the write lock at once
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual void addTextColumn(const QString& table, const QString& column) = 0;
    virtual void dropColumn(const QString& table, const QString& column) = 0;
    virtual std::unique_ptr<RowReader> readColumn(const QString& table, const QString& column) = 0;
    virtual std::unique_ptr<RowWriter> prepareWriter(const QString& table,
                                                     const QStringList& columns) = 0;
    // Calls `visit` with the text form (see RowReader::textUtf8) of `column` for every record
    // in the table's order, until `visit` says false. The view lasts for the call. This
    // default reads through readColumn; an engine may hand out its own bytes.
    virtual void scanText(const QString& table, const QString& column,
                          const std::function<bool(std::string_view)>& visit);
    // Writes the pieces of every record's `field` into `columns` (piece k into column k, the
    // rest Null), each record by its identity. This default goes record by record through
    // readColumn and prepareWriter; an engine may do the same work in fewer statements.
    virtual PieceWriteResult writePieces(const QString& table, const QString& field,
                                         const QStringList& columns, const PieceCutter& cut,
                                         PieceProgress& progress);
};

} // namespace tw::data

#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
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
};

// Writes the new columns of one record by its identity with one prepared statement.
// A nullopt value leaves the column as it is (Null after the column was added).
class RowWriter {
  public:
    virtual ~RowWriter() = default;
    virtual void write(const RowKey& key, const std::vector<std::optional<QString>>& values) = 0;
    // The statement of the last write with its values filled in, for display only.
    virtual QString lastStatementText() const = 0;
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
};

} // namespace tw::data

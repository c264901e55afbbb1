#pragma once

#include "engine/TableCatalogue.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <string>
#include <string_view>
#include <vector>

namespace tw::engine {

// Which rows to read: every column of a table, or the chosen ones, in the table's order.
struct ReadRequest {
    TableRef table;
    QStringList columns; // empty: every column
};

// Forward-only rows of one read. value() of a Null is a null QVariant.
class Cursor {
  public:
    virtual ~Cursor() = default;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual int columnType(int column) const = 0; // an AdoType code
    // Moves to the next row; false once past the last row.
    virtual bool next() = 0;
    virtual QVariant value(int column) const = 0;
    // The true number of rows of the whole read, however far the cursor has read.
    virtual qint64 rowCount() = 0;
};

// Random access to a read's rows in windows, for grids. Holds no open read between calls,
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
    // the next call of next(). Engines that hold text as UTF-8 hand it out without copying.
    virtual std::string_view textUtf8();

  private:
    std::string text_;
};

} // namespace tw::engine

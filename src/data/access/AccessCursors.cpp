/*
 * Three read-only views over one table, each built on a TableReader that holds the shared
 * AccessDatabase and the requested columns. TableCursor steps forward row by row, and
 * TableRowSource fetches windows of rows at any offset. ColumnReader walks a single column and
 * records each row's id. Rows are addressed by index from 0 up to rowCount. The classes sit in an
 * anonymous namespace, so other code reaches them only through the three factory functions at the
 * end.
 */
#include "AccessCursors.h"

#include "TableReader.h"
#include "ValueDecoding.h"

namespace tw::data::access {

namespace {

class TableCursor final : public Cursor {
  public:
    TableCursor(std::shared_ptr<AccessDatabase> db, const ReadRequest& request)
        : reader_(std::move(db), request.table.name, request.columns) {}

    int columnCount() const override { return int(reader_.columns().size()); }
    QString columnName(int column) const override { return columnAt(column).name; }
    int columnType(int column) const override { return adoTypeOf(columnAt(column)); }

    // Once the rows run out, values_ is cleared, so value() then returns null for every column
    // instead of the last row's values.
    bool next() override {
        if (position_ >= reader_.rowCount()) {
            values_.clear();
            return false;
        }
        reader_.read(position_++, values_);
        return true;
    }

    // Any column index outside the current row, including every index before the first next(),
    // gives a null QVariant.
    QVariant value(int column) const override {
        if (column < 0 || std::size_t(column) >= values_.size())
            return {};
        return values_[std::size_t(column)];
    }

    qint64 rowCount() override { return qint64(reader_.rowCount()); }

  private:
    const ColumnDef& columnAt(int column) const {
        // Unlike value(), this uses at(), so a bad index throws std::out_of_range from columnName
        // and columnType.
        return *reader_.columns().at(std::size_t(column));
    }

    TableReader reader_;
    std::size_t position_ = 0;
    std::vector<QVariant> values_;
};

class TableRowSource final : public RowSource {
  public:
    TableRowSource(std::shared_ptr<AccessDatabase> db, const ReadRequest& request)
        : reader_(std::move(db), request.table.name, request.columns) {}

    QStringList columnNames() const override {
        QStringList names;
        for (const ColumnDef* column : reader_.columns())
            names << column->name;
        return names;
    }

    qint64 rowCount() override { return qint64(reader_.rowCount()); }

    std::vector<std::vector<QVariant>> fetch(qint64 offset, int count) override {
        std::vector<std::vector<QVariant>> rows;
        const auto total = qint64(reader_.rowCount());
        // A negative count acts as zero and the window is clipped at the table end: offset 8 with
        // count 5 in a 10-row table yields rows 8 and 9.
        const qint64 end = std::min(total, offset + std::max(count, 0));
        // A negative offset starts at row 0 but still shortens the window: offset -3 with count 5
        // gives end 2, so rows 0 and 1.
        for (qint64 index = std::max<qint64>(offset, 0); index < end; ++index) {
            rows.emplace_back();
            reader_.read(std::size_t(index), rows.back());
        }
        return rows;
    }

  private:
    TableReader reader_;
};

class ColumnReader final : public RowReader {
  public:
    ColumnReader(std::shared_ptr<AccessDatabase> db, const QString& table, const QString& column)
        : reader_(std::move(db), table, QStringList{column}) {}

    bool next() override {
        if (position_ >= reader_.rowCount())
            return false;
        // The row's id is taken before read() advances position_, so key() and value() describe
        // the same row.
        key_.id = reader_.location(position_).header.id();
        reader_.read(position_++, values_);
        return true;
    }

    const RowKey& key() const override { return key_; }
    const QVariant& value() const override { return values_.front(); }

  private:
    TableReader reader_;
    std::size_t position_ = 0;
    RowKey key_;
    // Starts with one element, so value() before the first next() returns a null QVariant instead
    // of reading an empty vector.
    std::vector<QVariant> values_ = std::vector<QVariant>(1);
};

} // namespace

std::unique_ptr<Cursor> makeCursor(std::shared_ptr<AccessDatabase> db, const ReadRequest& request) {
    return std::make_unique<TableCursor>(std::move(db), request);
}

std::unique_ptr<RowSource> makeRowSource(std::shared_ptr<AccessDatabase> db,
                                         const ReadRequest& request) {
    return std::make_unique<TableRowSource>(std::move(db), request);
}

std::unique_ptr<RowReader> makeRowReader(std::shared_ptr<AccessDatabase> db, const QString& table,
                                         const QString& column) {
    return std::make_unique<ColumnReader>(std::move(db), table, column);
}

} // namespace tw::data::access

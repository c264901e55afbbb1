/*
 * Builds the engine's three read paths over one Access table. TableCursor steps forward through
 * whole records, and TableRowSource fetches any slice of records by offset and count. Both wrap a
 * TableReader that decodes the record at a given index. ColumnReader instead walks row positions
 * with a RowWalker and keeps one column only, decoding its value only when it is asked for.
 * ColumnReader holds its own shared pointer to the database, which keeps it alive while the reader
 * reads pages.
 */
#include "engines/access/table/AccessCursors.h"

#include "engines/access/rows/RowWalker.h"
#include "engines/access/rows/TextDecoding.h"
#include "engines/access/rows/ValueDecoding.h"
#include "engines/access/space/DataPage.h"
#include "engines/access/table/TableReader.h"

namespace tw::access {

namespace {

// position_ is the index of the record the next call to next() reads. values_ holds the current
// record and is cleared once the end is passed, so value() then returns an empty QVariant.
class TableCursor final : public engine::Cursor {
  public:
    TableCursor(std::shared_ptr<AccessDatabase> db, const engine::ReadRequest& request)
        : reader_(std::move(db), request.table.name, request.columns) {}

    int columnCount() const override { return int(reader_.columns().size()); }
    QString columnName(int column) const override { return columnAt(column).name; }
    int columnType(int column) const override { return adoTypeOf(columnAt(column)); }

    bool next() override {
        // position_ is not advanced here, so every call after the end keeps returning false.
        if (position_ >= reader_.rowCount()) {
            values_.clear();
            return false;
        }
        // The post-increment reads record 0 on the first call.
        reader_.read(position_++, values_);
        return true;
    }

    QVariant value(int column) const override {
        // A column out of range, or any column before the first next(), gives an empty QVariant.
        // columnName and columnType have no such check: they go through columnAt.
        if (column < 0 || std::size_t(column) >= values_.size())
            return {};
        return values_[std::size_t(column)];
    }

    qint64 rowCount() override { return qint64(reader_.rowCount()); }

  private:
    const ColumnDef& columnAt(int column) const {
        return *reader_.columns().at(std::size_t(column));
    }

    TableReader reader_;
    std::size_t position_ = 0;
    std::vector<QVariant> values_;
};

class TableRowSource final : public engine::RowSource {
  public:
    TableRowSource(std::shared_ptr<AccessDatabase> db, const engine::ReadRequest& request)
        : reader_(std::move(db), request.table.name, request.columns) {}

    QStringList columnNames() const override {
        QStringList names;
        for (const ColumnDef* column : reader_.columns())
            names << column->name;
        return names;
    }

    qint64 rowCount() override { return qint64(reader_.rowCount()); }

    // The range is clamped on both sides. With 10 records, offset 8 and count 5, end is min(10,
    // 13) = 10, so rows 8 and 9 come back. A negative count counts as 0 and returns nothing.
    // Offset -3 with count 5 starts at 0 and ends at 2.
    std::vector<std::vector<QVariant>> fetch(qint64 offset, int count) override {
        std::vector<std::vector<QVariant>> rows;
        const auto total = qint64(reader_.rowCount());
        const qint64 end = std::min(total, offset + std::max(count, 0));
        for (qint64 index = std::max<qint64>(offset, 0); index < end; ++index) {
            // Each record is decoded straight into its own vector at the back of the result.
            rows.emplace_back();
            reader_.read(std::size_t(index), rows.back());
        }
        return rows;
    }

  private:
    TableReader reader_;
};

// One column of every record, forwards only, one page of row positions at a time: memory stays
// flat however large the table is. The value is decoded only when asked for; text of a Jet 4
// or ACE text column goes from its stored bytes straight to UTF-8 (the counting pass of a
// split reads every record's text this way).
class ColumnReader final : public engine::RowReader {
  public:
    // The initialisers run in member order and each one uses the one before it: db_ feeds table_,
    // and table_ feeds column_. columnOf throws ColumnNotFound before any walker is built. The
    // UTF-8 fast path is taken only for variable-length, non-calculated Text columns outside Jet
    // 3.
    ColumnReader(std::shared_ptr<AccessDatabase> db, const QString& table, const QString& column)
        : db_(std::move(db)), table_(db_->table(table)), column_(columnOf(*table_, table, column)),
          walker_(db_->pages(), db_->format(), *table_),
          decoder_(db_->pages(), db_->format(), *table_),
          textFastPath_(!db_->format().jet3 && column_->type == ColumnType::Text &&
                        !column_->isFixed() && !column_->isCalculated()) {}

    bool next() override {
        RowLocation at;
        if (!walker_.next(at))
            return false;
        // The key is the id in the row's header.
        key_.id = at.header.id();
        // Records come a page at a time: the page is looked up once, not once a record.
        if (!page_ || pageNumber_ != at.data.page) {
            page_.emplace(db_->pages().page(at.data.page), db_->format(), at.data.page);
            pageNumber_ = at.data.page;
        }
        // decoded_ is reset so value() decodes this row once, on first request.
        row_ = page_->row(std::uint16_t(at.data.row));
        decoded_ = false;
        return true;
    }

    const engine::RowKey& key() const override { return key_; }
    // value() is const but decodes lazily through the mutable decoder_, value_ and decoded_.
    // Repeated calls for one row return the cached value.
    const QVariant& value() const override {
        if (!decoded_) {
            decoder_.load(row_);
            value_ = decoder_.value(*column_);
            decoded_ = true;
        }
        return value_;
    }

    // The returned view points into utf8_, so it holds only until the next call. The buffer only
    // grows and is reused from row to row. A missing stored value gives an empty view. If the
    // conversion yields no length, the base class's general conversion is used instead.
    std::string_view textUtf8() override {
        if (textFastPath_) {
            const std::optional<ByteView> stored = jet4VariableValue(row_, *column_);
            if (!stored)
                return {};
            utf8_.resize(std::max(utf8_.size(), utf8Capacity(stored->size())));
            if (const auto length = unicodeTextToUtf8(*stored, utf8_.data()))
                return std::string_view(utf8_.data(), *length);
        }
        return engine::RowReader::textUtf8();
    }

  private:
    // Looks the field up by name in the table definition and throws ColumnNotFound when it is
    // absent.
    static const ColumnDef* columnOf(const TableDefinition& definition, const QString& table,
                                     const QString& name) {
        if (const ColumnDef* column = definition.column(name))
            return column;
        throw engine::EngineError(
            engine::ErrorNumber::ColumnNotFound,
            QStringLiteral("The table '%1' has no field '%2'.").arg(table, name));
    }

    std::shared_ptr<AccessDatabase> db_;
    std::shared_ptr<const TableDefinition> table_;
    const ColumnDef* column_;
    RowWalker walker_;
    mutable RowDecoder decoder_;
    const bool textFastPath_;
    engine::RowKey key_;
    std::optional<DataPage> page_;
    std::uint32_t pageNumber_ = 0;
    ByteView row_;
    mutable QVariant value_;
    mutable bool decoded_ = false;
    std::vector<char> utf8_;
};

} // namespace

std::unique_ptr<engine::Cursor> makeCursor(std::shared_ptr<AccessDatabase> db,
                                           const engine::ReadRequest& request) {
    return std::make_unique<TableCursor>(std::move(db), request);
}

std::unique_ptr<engine::RowSource> makeRowSource(std::shared_ptr<AccessDatabase> db,
                                                 const engine::ReadRequest& request) {
    return std::make_unique<TableRowSource>(std::move(db), request);
}

std::unique_ptr<engine::RowReader> makeRowReader(std::shared_ptr<AccessDatabase> db,
                                                 const QString& table, const QString& column) {
    return std::make_unique<ColumnReader>(std::move(db), table, column);
}

} // namespace tw::access

/*
 * Builds one IndexTree per real index of a table and adds a new record's keys to all of them in
 * two steps. prepare() decodes the row and makes and checks every key before any page changes,
 * keeping them as pending; add() then inserts each one, pointing at the record's header row;
 * flush() writes the pages the trees changed. A tree is found by its index's position in indexes_,
 * and Pending holds pointers into that vector, so both vectors must keep the same order and length
 * after construction.
 */
#include "engines/access/index/RecordIndexer.h"

#include "engine/EngineError.h"
#include "engines/access/index/IndexTree.h"

namespace tw::access {

namespace {

// Jet's own number for a record that would repeat a unique key.
constexpr long duplicateKeyError = 3022;

QString columnNames(const RealIndex& index) {
    QStringList names;
    for (const IndexKeyColumn& c : index.columns)
        names << c.column.name;
    return names.join(QStringLiteral(", "));
}

} // namespace

RecordIndexer::RecordIndexer(PageFile& file, const JetFormat& format, const TableDefinition& table,
                             QString tableName, std::size_t keptPages)
    : file_(file), format_(format), table_(table), tableName_(std::move(tableName)),
      indexes_(realIndexesOf(table, format)), decoder_(file, format, table) {
    // Trees are built in the order of indexes_, with the table's first page as owner; NewPage is
    // left empty here because add() supplies one with each insert.
    trees_.reserve(indexes_.size());
    for (const RealIndex& index : indexes_)
        trees_.emplace_back(file_, format_, table_.firstPage, index.rootPage, IndexTree::NewPage{},
                            keptPages);
}

// As the key encoder takes them: a Date/Time as its stored days, every bit of which Access
// keys, rather than the milliseconds a QDateTime keeps.
QVariant RecordIndexer::keyValue(const ColumnDef& column) const {
    if (column.type != ColumnType::DateTime)
        return decoder_.value(column);
    const ByteView stored = decoder_.stored(column);
    // A Date/Time value stored in fewer than 8 bytes is keyed as Null.
    return stored.size() < 8 ? QVariant() : QVariant(stored.f64(0));
}

std::optional<RecordIndexer::Pending> RecordIndexer::keyFor(const RealIndex& index) const {
    std::vector<QVariant> values;
    // Both are tracked: any Null refuses a primary key, while only an all-Null key is skipped by
    // an index that ignores Nulls.
    bool allNull = true;
    bool anyNull = false;
    for (const IndexKeyColumn& c : index.columns) {
        values.push_back(keyValue(c.column));
        allNull = allNull && values.back().isNull();
        anyNull = anyNull || values.back().isNull();
    }
    if (anyNull && index.primaryKey)
        throw engine::EngineError(engine::ErrorNumber::NotSupported,
                                  QStringLiteral("A record cannot be added to '%1': its primary "
                                                 "key %2 would hold a Null.")
                                      .arg(tableName_, columnNames(index)));
    if (allNull && index.ignoresNulls())
        return std::nullopt;
    // The tree checked for the unique key is found by the index's offset in indexes_, which is why
    // keyFor takes a reference into that vector.
    IndexKey key = encodeIndexKey(format_, index.columns, values);
    if (!key.encoded())
        throw engine::EngineError(
            engine::ErrorNumber::NotSupported,
            QStringLiteral("A record cannot be added to '%1': its key in the index on %2 "
                           "cannot be made exactly (%3).")
                .arg(tableName_, columnNames(index), key.refusal));
    // Access lets a unique index hold any number of all-Null keys.
    if (index.unique() && !allNull &&
        trees_[std::size_t(&index - indexes_.data())].containsKey(key.bytes))
        throw engine::EngineError(duplicateKeyError,
                                  QStringLiteral("A record cannot be added to '%1': the unique "
                                                 "index on %2 already holds its value.")
                                      .arg(tableName_, columnNames(index)));
    return Pending{&index, std::move(key.bytes)};
}

void RecordIndexer::checkAddable() const {
    // Access would check the other table for the values; we do not, so we do not add.
    for (const RealIndex& index : indexes_)
        if (index.referencesTable)
            throw engine::EngineError(
                engine::ErrorNumber::NotSupported,
                QStringLiteral("Adding records to '%1' is not supported: its field %2 must "
                               "match the records of another table.")
                    .arg(tableName_, columnNames(index)));
}

void RecordIndexer::prepare(ByteView row) {
    // Cleared first, and filled only once every key is made, so a refusal leaves nothing pending
    // from an earlier record.
    pending_.clear();
    decoder_.load(row);
    std::vector<Pending> keys;
    for (const RealIndex& index : indexes_)
        if (auto key = keyFor(index))
            keys.push_back(std::move(*key));
    pending_ = std::move(keys);
}

// Each insert receives a NewPage bound to that index's usage map; it captures newPage by
// reference, so it is only valid during the call.
void RecordIndexer::add(RowPosition header, const NewPage& newPage) {
    for (const Pending& p : pending_) {
        const RowPosition map = p.index->usageMap;
        trees_[std::size_t(p.index - indexes_.data())].insert(
            {p.key, header.pointer(), 0}, [&newPage, map] { return newPage(map); });
    }
    // Cleared so that a second add() without a new prepare() inserts nothing twice.
    pending_.clear();
}

void RecordIndexer::flush() {
    for (IndexTree& tree : trees_)
        tree.flush();
}

} // namespace tw::access

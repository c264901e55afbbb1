/*
 * Walks the B-tree of each real index of an Access table and checks it against the table's
 * records, collecting problems as text instead of failing at the first one. realIndexes reads the
 * index blocks from the table definition. walkIndex descends from an index's root page through
 * node pages to leaves, gathering each leaf entry's key and row pointer, then checks the leaf
 * chain and the entry order. checkTableIndexes locates the table's records once and runs one
 * IndexCheck per index. Each IndexCheck decodes the key columns of every record and requires one
 * entry per record, one key for equal values, no repeated unique keys, and integer keys that
 * decode to the stored values.
 */
#include "AccessIndexWalk.h"

#include "engines/access/file/PageFile.h"
#include "engines/access/rows/RowDecoder.h"
#include "engines/access/rows/TableRows.h"
#include "engines/access/space/DataPage.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

namespace access_index {

using namespace tw::access;

namespace {

// Page type bytes at offset 0 of an index page: node pages lead to child pages, and leaf pages
// lead to rows.
constexpr std::uint8_t nodePage = 0x03;
constexpr std::uint8_t leafPage = 0x04;
// Child page numbers and row pointers at the end of an entry take four bytes each.
constexpr std::size_t pointerSize = 4;
// A real-index block has ten column slots of three bytes each, a two-byte column number and a
// one-byte order flag; 0xFFFF marks an empty slot.
constexpr int columnsPerIndex = 10;
constexpr std::uint16_t unusedColumn = 0xFFFF;

// Where things sit in an index page and in a real-index block; Jet 3 has no four spare
// bytes after the owner and narrower blocks.
struct IndexLayout {
    // Offsets within an index page: the three links, the shared-prefix length byte, the
    // entry-boundary bitmask, and where entries begin. The mask fills the bytes from mask up to
    // firstEntry.
    std::size_t prevPage, nextPage, tailPage, prefixLength, mask, firstEntry;
    // Offsets within one real-index block of the table definition: the block's size, its first
    // column slot, its root page and its flags byte.
    std::size_t blockSize, blockColumns, blockRoot, blockFlags;
};

// For Jet 4 the mask runs from 0x1B to 0x1E0, which is 453 bytes or 3624 boundary bits; for Jet 3
// it runs from 0x16 to 0xF8, which is 226 bytes or 1808 bits.
const IndexLayout& layoutOf(const JetFormat& format) {
    static const IndexLayout jet3{8, 12, 16, 20, 0x16, 0xF8, 39, 0, 34, 38};
    static const IndexLayout jet4{12, 16, 20, 24, 0x1B, 0x1E0, 52, 4, 38, 46};
    return format.jet3 ? jet3 : jet4;
}

// Index pages store page numbers and row pointers most significant byte first.
std::uint32_t bigEndian32(const std::uint8_t* at) {
    // For example, the bytes 00 00 01 02 give 258.
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 |
           std::uint32_t(at[3]);
}

// Skips the fixed part up to tdefIndexEntries, one real-index entry per real index, and one column
// entry per column. It then skips one length-prefixed item per column, each with a one-byte length
// in Jet 3 and a two-byte length in Jet 4. Where that ends, the first real-index block begins.
std::size_t realIndexBlocksStart(const TableDefinition& table, const JetFormat& f) {
    const ByteView def(table.bytes.data(), table.bytes.size());
    std::size_t at = f.tdefIndexEntries +
                     std::size_t(def.u32(f.tdefRealIndexes)) * f.realIndexEntrySize +
                     table.columns.size() * f.columnEntrySize;
    for (std::size_t c = 0; c < table.columns.size(); ++c)
        at += f.jet3 ? 1 + std::size_t(def.u8(at)) : 2 + std::size_t(def.u16(at));
    return at;
}

// Finds a column by its stored number rather than its position, giving nullptr when no column has
// that number.
const ColumnDef* columnNumbered(const TableDefinition& table, std::uint16_t number) {
    for (const ColumnDef& c : table.columns)
        if (c.number == number)
            return &c;
    return nullptr;
}

// One index page taken apart: its links and its entries with any shared prefix restored.
struct IndexPage {
    std::uint8_t type = 0;
    std::uint32_t owner = 0, prev = 0, next = 0, tail = 0;
    // Every entry is complete: the first is stored whole, and each later one has the shared prefix
    // put back in front.
    std::vector<std::vector<std::uint8_t>> entries;
};

IndexPage readIndexPage(PageFile& file, const JetFormat& format, std::uint32_t number) {
    const IndexLayout& l = layoutOf(format);
    const ByteView page = file.page(number);
    IndexPage out;
    out.type = page.u8(0);
    out.owner = page.u32(4);
    out.prev = page.u32(l.prevPage);
    out.next = page.u32(l.nextPage);
    out.tail = page.u32(l.tailPage);
    // The number of leading bytes each entry after the first shares with the first entry and
    // leaves out of storage.
    const std::size_t prefix = page.u8(l.prefixLength);
    // Bit k of the mask (least significant bit first) marks an entry boundary k bytes after
    // the first entry; the last marked boundary is where the last entry ends.
    std::size_t start = l.firstEntry;
    // Bit 0 is never a boundary, since an entry cannot end where it starts. If bits 5 and 12 are
    // marked, the entries are the stored bytes firstEntry..firstEntry+5 and
    // firstEntry+5..firstEntry+12.
    for (std::size_t bit = 1; bit < (l.firstEntry - l.mask) * 8; ++bit) {
        if (!(page.u8(l.mask + bit / 8) >> (bit % 8) & 1))
            continue;
        const std::size_t end = l.firstEntry + bit;
        const ByteView stored = page.sub(start, end - start);
        std::vector<std::uint8_t> entry;
        if (!out.entries.empty()) {
            const auto& first = out.entries.front();
            // A prefix longer than the first entry cannot be restored, so the page is reported as
            // corrupt by throwing, which walkIndex turns into a problem.
            if (prefix > first.size())
                throwCorrupt(
                    QStringLiteral("index page %1 shares more than its first entry").arg(number));
            entry.assign(first.begin(), first.begin() + std::ptrdiff_t(prefix));
        }
        entry.insert(entry.end(), stored.data(), stored.data() + stored.size());
        out.entries.push_back(std::move(entry));
        start = end;
    }
    return out;
}

// Descends one index tree depth first, appending leaf page numbers and entries to out_ in tree
// order. seen_ is shared by the whole walk, so no page is entered twice.
class TreeWalker {
  public:
    TreeWalker(PageFile& file, const JetFormat& format, std::uint32_t tablePage, IndexWalk& out)
        : file_(file), format_(format), tablePage_(tablePage), out_(out) {}

    // Collects the entries below `number`; returns the last full entry (key and pointer) of
    // the subtree, which the node entry naming it must repeat.
    std::vector<std::uint8_t> walk(std::uint32_t number, int depth) {
        // A depth past 16 or a page entered before ends the branch with an empty last entry. This
        // also stops a cycle from recursing forever.
        if (depth > 16 || !seen_.insert(number).second) {
            problem(QStringLiteral("page %1 is reached twice or the tree is too deep").arg(number));
            return {};
        }
        const IndexPage page = readIndexPage(file_, format_, number);
        // A page owned by another table definition is reported but still read.
        if (page.owner != tablePage_)
            problem(QStringLiteral("index page %1 belongs to definition %2, not %3")
                        .arg(number)
                        .arg(page.owner)
                        .arg(tablePage_));
        if (page.type == leafPage)
            return readLeaf(number, page);
        if (page.type != nodePage) {
            problem(
                QStringLiteral("page %1 of type %2 in an index tree").arg(number).arg(page.type));
            return {};
        }
        std::vector<std::uint8_t> last;
        for (const auto& entry : page.entries) {
            // A node entry needs at least eight bytes: the four-byte child page number, plus at
            // least four more, because the entry it repeats ends with a row pointer.
            if (entry.size() < 2 * pointerSize) {
                problem(QStringLiteral("a node entry on page %1 is too short").arg(number));
                continue;
            }
            const std::uint32_t child = bigEndian32(entry.data() + entry.size() - pointerSize);
            // What the entry names: everything before the child page number, that is, the key and
            // row pointer of the child's last entry.
            const std::vector<std::uint8_t> named(entry.begin(), entry.end() - pointerSize);
            last = walk(child, depth + 1);
            if (last != named)
                problem(QStringLiteral("a node entry on page %1 does not repeat the last "
                                       "entry of page %2")
                            .arg(number)
                            .arg(child));
        }
        // The rightmost child is named by the tail pointer, not by an entry.
        if (page.tail != 0 && !seen_.contains(page.tail))
            last = walk(page.tail, depth + 1);
        return last;
    }

  private:
    // Records the leaf's page number in tree order and splits each entry into its key and a
    // trailing row pointer. It returns the last entry whole, pointer included, for the parent to
    // compare, or an empty vector for a leaf with no entries.
    std::vector<std::uint8_t> readLeaf(std::uint32_t number, const IndexPage& page) {
        out_.leaves.push_back(number);
        for (const auto& entry : page.entries) {
            if (entry.size() < pointerSize) {
                problem(QStringLiteral("a leaf entry on page %1 is too short").arg(number));
                continue;
            }
            const std::uint32_t pointer = bigEndian32(entry.data() + entry.size() - pointerSize);
            out_.entries.push_back({std::vector<std::uint8_t>(entry.begin(), entry.end() - 4),
                                    RowPosition::fromPointer(pointer)});
        }
        return page.entries.empty() ? std::vector<std::uint8_t>() : page.entries.back();
    }

    void problem(const QString& what) { out_.problems << what; }

    PageFile& file_;
    const JetFormat& format_;
    std::uint32_t tablePage_;
    IndexWalk& out_;
    // Every page entered during this walk, across all branches.
    std::unordered_set<std::uint32_t> seen_;
};

// The leaves linked by their next pointers (and back by prev) from the leftmost one must be
// the leaves of the tree, in tree order.
void checkLeafChain(PageFile& file, const JetFormat& format, IndexWalk& walk) {
    if (walk.leaves.empty())
        return;
    std::vector<std::uint32_t> chain;
    std::uint32_t previous = 0;
    // Follows next links from the leftmost leaf until 0, requiring each page's prev to name the
    // leaf before it, or 0 for the first. Capping the chain at one more than the tree's leaf count
    // stops a looping chain, which then differs from the leaves.
    for (std::uint32_t at = walk.leaves.front(); at != 0 && chain.size() <= walk.leaves.size();) {
        const IndexPage page = readIndexPage(file, format, at);
        if (page.prev != previous)
            walk.problems << QStringLiteral("leaf %1 links back to %2, not %3")
                                 .arg(at)
                                 .arg(page.prev)
                                 .arg(previous);
        chain.push_back(at);
        previous = at;
        at = page.next;
    }
    if (chain != walk.leaves)
        walk.problems << QStringLiteral("the leaf chain differs from the leaves of the tree");
}

// The order Access keeps: by the whole entry, key bytes first, then the row pointer.
void checkOrder(IndexWalk& walk) {
    // Keys compare as byte vectors, lexicographically. Equal keys need strictly rising row ids, so
    // a repeated row pointer is also out of order. Only the first bad pair is reported.
    for (std::size_t i = 1; i < walk.entries.size(); ++i) {
        const IndexEntry& a = walk.entries[i - 1];
        const IndexEntry& b = walk.entries[i];
        if (a.key > b.key || (a.key == b.key && a.row.id() >= b.row.id())) {
            walk.problems << QStringLiteral("entries %1 and %2 are out of order").arg(i - 1).arg(i);
            return;
        }
    }
}

// Key widths of the integer types the decoder handles; any other type gives 0, which stops
// decoding.
std::size_t integerWidth(std::uint8_t type) {
    switch (type) {
    case ColumnType::Byte:
        return 1;
    case ColumnType::Int16:
        return 2;
    case ColumnType::Int32:
        return 4;
    default:
        return 0;
    }
}

// Shows key bytes as spaced hex for messages; for example, bytes 7f 01 give "7f 01".
QString keyText(const std::vector<std::uint8_t>& key) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size())).toHex(' '));
}

QString valueText(const std::optional<qint64>& value) {
    return value ? QString::number(*value) : QStringLiteral("Null");
}

} // namespace

// Reads the index count from the definition and steps through that many blocks of blockSize from
// where realIndexBlocksStart puts the first. Empty column slots are skipped, and a column number
// the table lacks throws.
std::vector<RealIndex> realIndexes(const TableDefinition& table, const JetFormat& format) {
    const IndexLayout& l = layoutOf(format);
    const ByteView def(table.bytes.data(), table.bytes.size());
    const std::uint32_t count = def.u32(format.tdefRealIndexes);
    std::size_t at = realIndexBlocksStart(table, format);
    std::vector<RealIndex> indexes;
    for (std::uint32_t i = 0; i < count; ++i, at += l.blockSize) {
        const ByteView block = def.sub(at, l.blockSize);
        RealIndex index;
        index.number = int(i);
        for (int c = 0; c < columnsPerIndex; ++c) {
            const std::size_t slot = l.blockColumns + std::size_t(c) * 3;
            const std::uint16_t number = block.u16(slot);
            if (number == unusedColumn)
                continue;
            const ColumnDef* column = columnNumbered(table, number);
            if (!column)
                throwCorrupt(QStringLiteral("index %1 names column %2, which the table lacks")
                                 .arg(i)
                                 .arg(number));
            // A column is ascending when its order flag byte is 0x01; any other value counts as
            // descending.
            index.columns.push_back({*column, block.u8(slot + 2) == 0x01});
        }
        index.rootPage = block.u32(l.blockRoot);
        index.flags = block.u8(l.blockFlags);
        indexes.push_back(std::move(index));
    }
    return indexes;
}

// An EngineError thrown while reading pages becomes one more problem text, and the entries and
// leaves collected before it are kept.
IndexWalk walkIndex(PageFile& file, const JetFormat& format, std::uint32_t tablePage,
                    const RealIndex& index) {
    IndexWalk walk;
    try {
        TreeWalker(file, format, tablePage, walk).walk(index.rootPage, 0);
        checkLeafChain(file, format, walk);
        checkOrder(walk);
    } catch (const tw::engine::EngineError& error) {
        walk.problems << error.description();
    }
    return walk;
}

// Decodes only the leading integer columns of a key and stops at the first column of another type,
// leaving wellFormed as it was. A key that ends too soon, or a flag that is neither 0x00 nor 0x7F,
// sets wellFormed to false.
DecodedKey decodeIntegerColumns(const std::vector<std::uint8_t>& key,
                                const std::vector<IndexColumn>& columns) {
    DecodedKey out;
    std::size_t at = 0;
    for (const IndexColumn& c : columns) {
        const std::size_t width = integerWidth(c.column.type);
        if (width == 0)
            break;
        if (at >= key.size()) {
            out.wellFormed = false;
            break;
        }
        // The flag byte: 0x7F a value, 0x00 Null; a descending column stores every byte
        // inverted, flag included, so that plain byte order sorts it backwards.
        const std::uint8_t invert = c.ascending ? 0x00 : 0xFF;
        const std::uint8_t flag = key[at++] ^ invert;
        if (flag == 0x00) {
            out.values.emplace_back();
            continue;
        }
        if (flag != 0x7F || at + width > key.size()) {
            out.wellFormed = false;
            break;
        }
        std::uint64_t bits = 0;
        for (std::size_t b = 0; b < width; ++b)
            bits = bits << 8 | std::uint8_t(key[at + b] ^ invert);
        at += width;
        // Signed types store the sign bit flipped, so that negative numbers sort first.
        const std::uint64_t sign = std::uint64_t(1) << (8 * width - 1);
        qint64 value;
        // Byte is unsigned and stored without a flipped sign bit.
        if (c.column.type == ColumnType::Byte)
            value = qint64(bits);
        else
            value = qint64(bits ^ sign) - ((bits ^ sign) & sign ? qint64(sign) * 2 : 0);
        out.values.emplace_back(value);
    }
    return out;
}

namespace {

// One index held against the records of its table.
class IndexCheck {
  public:
    IndexCheck(PageFile& file, const JetFormat& format, const TableDefinition& table,
               const QString& tableName, const std::vector<RowLocation>& rows,
               const RealIndex& index, TableIndexReport& report)
        : file_(file), format_(format), table_(table), rows_(rows), index_(index), report_(report),
          name_(QStringLiteral("%1 index %2 (root page %3)")
                    .arg(tableName)
                    .arg(index.number)
                    .arg(index.rootPage)) {}

    // The walk comes first, then readKeyValues, because every later check looks records up in
    // keyValues_. The entry count is added to the report even when the walk had problems.
    void run() {
        const IndexWalk walk = walkIndex(file_, format_, table_.firstPage, index_);
        for (const QString& p : walk.problems)
            problem(p);
        report_.entries += qint64(walk.entries.size());
        readKeyValues();
        checkSameRecords(walk);
        for (std::size_t i = 0; i < walk.entries.size(); ++i)
            checkEntry(walk.entries[i], i > 0 ? &walk.entries[i - 1] : nullptr);
    }

  private:
    // The values of the key columns of each record the index must hold.
    void readKeyValues() {
        // Decodes the key columns of each located record. All-Null records are skipped when the
        // index ignores Nulls, and records are keyed by the header row's id.
        RowDecoder decoder(file_, format_, table_);
        for (const RowLocation& r : rows_) {
            decoder.load(rowAt(file_, format_, r.data));
            std::vector<QVariant> values;
            bool allNull = true;
            for (const IndexColumn& c : index_.columns) {
                values.push_back(decoder.value(c.column));
                allNull = allNull && values.back().isNull();
            }
            if (index_.ignoresNulls() && allNull)
                continue;
            keyValues_[r.header.id()] = {std::move(values), allNull};
        }
    }

    // One entry per record, each naming its record's header row.
    void checkSameRecords(const IndexWalk& walk) {
        // Compares the row ids as multisets, so a missing record, an extra row and a doubled entry
        // all show as a mismatch; only the two counts are reported.
        std::multiset<qint64> found;
        for (const IndexEntry& e : walk.entries)
            found.insert(e.row.id());
        std::multiset<qint64> expected;
        for (const auto& [header, values] : keyValues_)
            expected.insert(header);
        if (found != expected)
            problem(QStringLiteral("%1 entries for %2 records, or other rows")
                        .arg(found.size())
                        .arg(expected.size()));
    }

    // The entry's key against its record: equal values give equal keys, a unique index has
    // no two equal keys (but for Nulls), and integer columns decode to the record's values.
    void checkEntry(const IndexEntry& e, const IndexEntry* previous) {
        const auto record = keyValues_.find(e.row.id());
        if (record == keyValues_.end()) {
            // An entry without a record in keyValues_ is a problem only when its row is no record
            // at all.
            if (!isRecord(e.row))
                problem(QStringLiteral("an entry points at page %1 row %2, which holds no "
                                       "record")
                            .arg(e.row.page)
                            .arg(e.row.row));
            return; // else an all-Null record the index should skip: counted already
        }
        const auto& [values, allNull] = record->second;
        QStringList texts;
        for (const QVariant& v : values)
            texts << (v.isNull() ? QStringLiteral("\x01null") : v.toString());
        const auto [same, added] = keyOfValues_.emplace(texts.join(QChar(0)), e.key);
        if (!added && same->second != e.key)
            problem(QStringLiteral("equal records %1 have keys %2 and %3")
                        .arg(texts.join(u','), keyText(same->second), keyText(e.key)));
        // Relies on key order: equal keys of a unique index would sit next to each other, so
        // comparing with the previous entry finds them. Records whose key values are all Null are
        // exempt.
        if (index_.unique() && !allNull && previous && previous->key == e.key)
            problem(QStringLiteral("unique key %1 appears twice").arg(keyText(e.key)));
        checkIntegerColumns(e, values);
    }

    void checkIntegerColumns(const IndexEntry& e, const std::vector<QVariant>& values) {
        const DecodedKey decoded = decodeIntegerColumns(e.key, index_.columns);
        if (!decoded.wellFormed)
            problem(QStringLiteral("key %1 does not decode").arg(keyText(e.key)));
        // Counts only the values actually decoded, which is the leading integer columns of
        // well-formed keys.
        report_.integerKeysChecked += qint64(decoded.values.size());
        for (std::size_t c = 0; c < decoded.values.size(); ++c) {
            // The record's value as an optional, so that a Null compares equal to a decoded Null
            // flag.
            const std::optional<qint64> stored =
                values[c].isNull() ? std::nullopt : std::optional<qint64>(values[c].toLongLong());
            if (decoded.values[c] != stored)
                problem(QStringLiteral("page %1 row %2 holds %3 in %4, its key %5")
                            .arg(e.row.page)
                            .arg(e.row.row)
                            .arg(valueText(stored), index_.columns[c].column.name,
                                 valueText(decoded.values[c])));
        }
    }

    // A linear scan over every located record, used only for entries that have no key values.
    bool isRecord(RowPosition row) const {
        return std::any_of(rows_.begin(), rows_.end(),
                           [&](const RowLocation& r) { return r.header == row; });
    }

    void problem(const QString& what) { report_.problems << name_ + QStringLiteral(": ") + what; }

    PageFile& file_;
    const JetFormat& format_;
    const TableDefinition& table_;
    const std::vector<RowLocation>& rows_;
    const RealIndex& index_;
    TableIndexReport& report_;
    QString name_;
    // Header row id to the record's key-column values and whether all of them are Null.
    std::map<qint64, std::pair<std::vector<QVariant>, bool>> keyValues_; // header -> values
    // The text identity of a record's key values to the first key seen for it.
    std::map<QString, std::vector<std::uint8_t>> keyOfValues_;
};

} // namespace

// Locates the rows once for all indexes. A row count that differs from the definition's is kept in
// rowCountProblem, apart from the problem list.
TableIndexReport checkTableIndexes(AccessDatabase& db, const QString& tableName) {
    TableIndexReport report;
    const auto table = db.table(tableName);
    const std::vector<RowLocation> rows = locateRows(db.pages(), db.format(), *table);
    if (rows.size() != table->rowCount)
        report.rowCountProblem = QStringLiteral("%1: the definition counts %2 rows, the pages "
                                                "and the indexes hold %3")
                                     .arg(tableName)
                                     .arg(table->rowCount)
                                     .arg(rows.size());
    for (const RealIndex& index : realIndexes(*table, db.format())) {
        ++report.indexes;
        IndexCheck(db.pages(), db.format(), *table, tableName, rows, index, report).run();
    }
    // Caps the list at 30 problems: for example, 45 problems keep the first 30 plus "and 15 more".
    constexpr qsizetype shown = 30;
    if (report.problems.size() > shown) {
        const qsizetype more = report.problems.size() - shown;
        report.problems.resize(shown);
        report.problems << QStringLiteral("and %1 more").arg(more);
    }
    return report;
}

} // namespace access_index

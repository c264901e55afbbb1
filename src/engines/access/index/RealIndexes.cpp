/*
 * Reads each real index block of a table definition into a RealIndex, then walks the logical index
 * blocks that follow them to mark which real indexes back a primary key or the referencing side of
 * a relationship. The first block's position is worked out from the definition: past the real
 * index entries, the column entries and the length-prefixed column names. Jet 3 and later files
 * differ only in block sizes and offsets, picked by the format's jet3 flag.
 */
#include "engines/access/index/RealIndexes.h"

#include "engines/access/file/ByteView.h"

namespace tw::access {

namespace {

// Each block has ten column slots of three bytes: a two-byte column number, then a one-byte order
// flag; in later files slot 2 starts at 4 + 2 * 3 = 10.
constexpr int columnsPerIndex = 10;
constexpr std::uint16_t unusedColumn = 0xFFFF;
constexpr std::uint8_t ascendingFlag = 0x01;

// Offsets inside one real index block; size is also the step from one block to the next.
struct BlockLayout {
    std::size_t size, columns, usageMap, root, flags;
};

// A logical index: which real index holds it and what it is for. Jet 3 blocks lack the four
// leading bytes.
struct LogicalLayout {
    std::size_t size, realIndex, foreignSide, kind;
};
constexpr std::uint8_t primaryKeyKind = 1;
constexpr std::uint8_t foreignKeyKind = 2;
constexpr std::uint8_t referencingSide = 2;

const LogicalLayout& logicalLayout(const JetFormat& format) {
    static const LogicalLayout jet3{20, 4, 8, 19};
    static const LogicalLayout jet4{28, 8, 12, 23};
    return format.jet3 ? jet3 : jet4;
}

void markLogicalIndexes(ByteView def, std::size_t at, std::uint32_t count, const JetFormat& format,
                        std::vector<RealIndex>& indexes) {
    const LogicalLayout& l = logicalLayout(format);
    // A count above 1000 is refused before any block is read.
    if (count > 1000u)
        throwCorrupt(QStringLiteral("a table definition claims %1 logical indexes").arg(count));
    for (std::uint32_t i = 0; i < count; ++i, at += l.size) {
        const ByteView block = def.sub(at, l.size);
        const std::uint32_t real = block.u32(l.realIndex);
        if (real >= indexes.size())
            throwCorrupt(QStringLiteral("logical index %1 names real index %2 of %3")
                             .arg(i)
                             .arg(real)
                             .arg(indexes.size()));
        const std::uint8_t kind = block.u8(l.kind);
        // Marks are ORed in, so when several logical indexes share one real index, each can add
        // its mark and none clears another's.
        indexes[real].primaryKey = indexes[real].primaryKey || kind == primaryKeyKind;
        // A foreign key block marks its real index only on the referencing side; the other side of
        // the relationship leaves it as it was.
        indexes[real].referencesTable =
            indexes[real].referencesTable ||
            (kind == foreignKeyKind && block.u8(l.foreignSide) == referencingSide);
    }
}

const BlockLayout& blockLayout(const JetFormat& format) {
    // Jet 3 blocks lack the four leading bytes of the later ones.
    static const BlockLayout jet3{39, 0, 30, 34, 38};
    static const BlockLayout jet4{52, 4, 34, 38, 46};
    return format.jet3 ? jet3 : jet4;
}

// The blocks follow the column entries and the column names.
std::size_t firstBlock(const TableDefinition& table, const JetFormat& format, ByteView def) {
    // Example: with 2 real indexes, 3 columns, a real index entry size of 12 and a column entry
    // size of 25, the names start 24 + 75 bytes after tdefIndexEntries.
    std::size_t at = format.tdefIndexEntries +
                     std::size_t(def.u32(format.tdefRealIndexes)) * format.realIndexEntrySize +
                     table.columns.size() * format.columnEntrySize;
    // Each name is preceded by its length, one byte in Jet 3 and two bytes later, so a 10-byte
    // name takes 12 bytes in a later file.
    for (std::size_t c = 0; c < table.columns.size(); ++c)
        at += format.jet3 ? 1 + std::size_t(def.u8(at)) : 2 + std::size_t(def.u16(at));
    return at;
}

// Columns are matched by their stored number, not by their place in the list.
const ColumnDef& columnNumbered(const TableDefinition& table, std::uint16_t number, int index) {
    for (const ColumnDef& c : table.columns)
        if (c.number == number)
            return c;
    throwCorrupt(
        QStringLiteral("index %1 names column %2, which the table lacks").arg(index).arg(number));
}

} // namespace

std::vector<RealIndex> realIndexesOf(const TableDefinition& table, const JetFormat& format) {
    const BlockLayout& l = blockLayout(format);
    const ByteView def(table.bytes.data(), table.bytes.size());
    const std::uint32_t count = def.u32(format.tdefRealIndexes);
    if (count > 1000u)
        throwCorrupt(QStringLiteral("a table definition claims %1 indexes").arg(count));
    std::size_t at = firstBlock(table, format, def);
    std::vector<RealIndex> indexes;
    // When the loop ends, `at` is just past the last real block, which is where markLogicalIndexes
    // starts reading.
    for (std::uint32_t i = 0; i < count; ++i, at += l.size) {
        const ByteView block = def.sub(at, l.size);
        RealIndex index;
        index.number = int(i);
        for (int c = 0; c < columnsPerIndex; ++c) {
            const std::size_t slot = l.columns + std::size_t(c) * 3;
            const std::uint16_t number = block.u16(slot);
            if (number != unusedColumn)
                index.columns.push_back(
                    {columnNumbered(table, number, int(i)), block.u8(slot + 2) == ascendingFlag});
        }
        index.usageMap = RowPosition::fromPointer(block.u32(l.usageMap));
        index.rootPage = block.u32(l.root);
        index.flags = block.u8(l.flags);
        indexes.push_back(std::move(index));
    }
    // The logical indexes can only be marked once all real indexes exist, since each logical block
    // names one by its position.
    markLogicalIndexes(def, at, def.u32(format.tdefLogicalIndexes), format, indexes);
    return indexes;
}

} // namespace tw::access

/*
 * Loads one table's definition from its chain of definition pages and decodes its counts, page-map
 * pointers, column entries and column names. read joins the chain into one buffer, passes it to
 * parse, and then records the first page and the pages in the chain. parse also serves bytes that
 * a writer has laid out, so it sets neither of those. Columns are decoded in stored order, named
 * from the list that follows the column entries, and then sorted by number.
 */
#include "engines/access/schema/TableDefinition.h"

#include "engines/access/file/PageFile.h"
#include "engines/access/rows/TextDecoding.h"

#include <algorithm>
#include <unordered_set>

namespace tw::access {

namespace {

constexpr std::uint8_t tdefPageType = 0x02;
constexpr std::size_t tdefPageHeader = 8;

// The first page is taken whole; each later page is appended from byte 8 on, after its header. The
// next page number is at offset 4, and 0 ends the chain. For example, pages 10 then 57 give all of
// page 10 followed by bytes 8 and up of page 57. A page seen twice, or a page whose first byte is
// not 0x02, is reported as corrupt.
std::vector<std::uint8_t> readChain(PageFile& file, std::uint32_t first,
                                    std::vector<std::uint32_t>& pages) {
    std::vector<std::uint8_t> bytes;
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t number = first;
    while (number != 0) {
        if (!seen.insert(number).second)
            throwCorrupt(
                QStringLiteral("the definition of a table loops back to page %1").arg(number));
        const ByteView page = file.page(number);
        if (page.u8(0) != tdefPageType)
            throwCorrupt(QStringLiteral("page %1 should hold a table definition").arg(number));
        pages.push_back(number);
        const std::size_t from = bytes.empty() ? 0 : tdefPageHeader;
        bytes.insert(bytes.end(), page.data() + from, page.data() + page.size());
        number = page.u32(4);
    }
    return bytes;
}

ColumnDef readColumnEntry(ByteView entry, const JetFormat& f) {
    ColumnDef column;
    column.type = entry.u8(0);
    column.number = entry.u16(f.colNumber);
    column.varSlot = entry.u16(f.colVarSlot);
    column.precision = entry.u8(f.colPrecision);
    column.scale = entry.u8(f.colScale);
    // typeInfo reads the four bytes that start at the precision offset, so precision and scale are
    // its first two bytes.
    column.typeInfo = entry.u32(f.colPrecision);
    column.flags = entry.u8(f.colFlags);
    // Jet 3 entries have no extra flags byte, so extraFlags is 0 there.
    column.extraFlags = f.jet3 ? 0 : entry.u8(f.colExtraFlags);
    column.fixedOffset = entry.u16(f.colFixedOffset);
    column.length = entry.u16(f.colLength);
    return column;
}

} // namespace

TableDefinition TableDefinition::read(PageFile& file, const JetFormat& f, std::uint32_t page) {
    std::vector<std::uint32_t> pages;
    std::vector<std::uint8_t> bytes = readChain(file, page, pages);
    TableDefinition table = parse(std::move(bytes), f);
    table.firstPage = page;
    table.pages = std::move(pages);
    return table;
}

const ColumnDef* TableDefinition::column(const QString& name) const {
    for (const ColumnDef& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

TableDefinition TableDefinition::parse(std::vector<std::uint8_t> bytes, const JetFormat& f) {
    TableDefinition table;
    table.bytes = std::move(bytes);
    const ByteView def(table.bytes.data(), table.bytes.size());

    table.rowCount = def.u32(f.tdefRowCount);
    table.maxColumns = def.u16(f.tdefMaxCols);
    table.variableSlots = def.u16(f.tdefNumVar);
    const std::uint16_t columnCount = def.u16(f.tdefNumCols);
    const std::uint32_t realIndexes = def.u32(f.tdefRealIndexes);
    table.ownedPagesPointer = def.u32(f.tdefOwnedPages);
    table.freePagesPointer = def.u32(f.tdefOwnedPages + 4);
    // More than 1000 indexes is treated as corruption; this bounds the offset computed on the next
    // line.
    if (realIndexes > 1000u)
        throwCorrupt(QStringLiteral("a table definition claims %1 indexes").arg(realIndexes));

    // The column entries follow the real-index entries, and the names follow the column entries in
    // the same order.
    std::size_t at = f.tdefIndexEntries + std::size_t(realIndexes) * f.realIndexEntrySize;
    table.columns.reserve(columnCount);
    for (std::uint16_t c = 0; c < columnCount; ++c, at += f.columnEntrySize)
        table.columns.push_back(readColumnEntry(def.sub(at, f.columnEntrySize), f));
    // The length counts bytes. Jet 3 stores a one-byte length and text in the file's code page;
    // later formats store a two-byte length and then UCS-2, so "ID" is stored as 4 followed by
    // four bytes.
    for (ColumnDef& column : table.columns) {
        std::size_t length;
        if (f.jet3) {
            length = def.u8(at);
            at += 1;
            column.name = decodeCodePageText(def.sub(at, length), f.codePage);
        } else {
            length = def.u16(at);
            at += 2;
            column.name = decodeUnicodeText(def.sub(at, length));
        }
        at += length;
    }
    // Access shows columns by their number, which is also the order of a row's fixed data.
    std::stable_sort(table.columns.begin(), table.columns.end(),
                     [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
    return table;
}

} // namespace tw::access

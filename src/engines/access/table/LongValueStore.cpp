/*
 * Builds the reference bytes a row holds for a memo or OLE value and, when asked, stores the value
 * on long-value pages. reference() chooses between inline, single-row and chained storage.
 * storeRow() appends to the column's current page, and newPage() starts a page when that one is
 * full, listing it in the column's owned and free maps. columns_ keeps one current page per
 * column, so values of one column share pages.
 */
#include "engines/access/table/LongValueStore.h"

#include "engine/EngineError.h"
#include "engines/access/file/ByteWriter.h"
#include "engines/access/file/PageFile.h"
#include "engines/access/rows/LongValue.h"
#include "engines/access/rows/RowRewriter.h"
#include "engines/access/schema/LongValueMaps.h"
#include "engines/access/space/DataPageEditor.h"
#include "engines/access/space/UsageMapEditor.h"
#include "engines/access/table/TableWriter.h"

#include <algorithm>
#include <cstring>

namespace tw::access {

namespace {

using namespace longvalue;
constexpr std::uint32_t maxLength = lengthMask;
constexpr std::size_t pointerSize = 4;
constexpr std::size_t ownerOffset = 4;

} // namespace

void LongValueStore::reference(const ColumnDef& column, std::span<const std::uint8_t> bytes,
                               bool place, std::vector<std::uint8_t>& out) {
    // The length shares its 32-bit word with the flags, so a size above lengthMask could not be
    // written without touching them.
    if (bytes.size() > maxLength)
        throw engine::EngineError(engine::ErrorNumber::NotSupported,
                                  QStringLiteral("A value of %1 bytes is too large for the field "
                                                 "'%2'.")
                                      .arg(bytes.size())
                                      .arg(column.name));
    // Inline, the reference carries the length with inlineFlag and the value's bytes follow it in
    // the row; no page is touched even when place is true.
    const bool inlined = staysInline(bytes.size());
    out.assign(referenceSize + (inlined ? bytes.size() : 0), 0);
    ByteWriter header(out);
    const std::size_t rowData = RowRewriter::maxRowSize(table_.format());
    if (inlined) {
        header.u32(0, std::uint32_t(bytes.size()) | inlineFlag);
        std::copy(bytes.begin(), bytes.end(), out.begin() + referenceSize);
        return;
    }
    // A value no longer than the largest row the format stores goes on one row; anything longer
    // becomes a chain of rows.
    const bool single = bytes.size() <= rowData;
    header.u32(0, std::uint32_t(bytes.size()) | (single ? singleRowFlag : 0));
    if (!place)
        return;
    if (single) {
        header.u32(4, storeRow(column, bytes).pointer());
        return;
    }
    // A chain: each row points at the next, so the rows are stored last first.
    const std::size_t perRow = rowData - pointerSize;
    std::uint32_t next = 0;
    for (std::size_t end = bytes.size(); end > 0;) {
        // With perRow 100 and 250 bytes, the loop stores bytes 200–250 with pointer 0, then
        // 100–200 pointing at that row, then 0–100 pointing at the second; the header takes the
        // last pointer, so a reader follows the value in order and only the final row is short.
        const std::size_t start = (end - 1) / perRow * perRow;
        chunk_.assign(pointerSize, 0);
        ByteWriter(chunk_).u32(0, next);
        chunk_.insert(chunk_.end(), bytes.begin() + std::ptrdiff_t(start),
                      bytes.begin() + std::ptrdiff_t(end));
        next = storeRow(column, chunk_).pointer();
        end = start;
    }
    header.u32(4, next);
}

LongValueStore::ColumnPages& LongValueStore::pagesOf(const ColumnDef& column) {
    for (ColumnPages& pages : columns_)
        if (pages.column == column.number)
            return pages;
    columns_.push_back({column.number, 0});
    return columns_.back();
}

RowPosition LongValueStore::storeRow(const ColumnDef& column, std::span<const std::uint8_t> row) {
    ColumnPages& pages = pagesOf(column);
    // appendRow gives a negative number when the page is full; that page is then taken off the
    // column's free map and a fresh page takes the row.
    if (pages.page != 0) {
        auto page = table_.file().writablePage(pages.page);
        const int placed = DataPageEditor(*page, table_.format()).appendRow(row, 0);
        if (placed >= 0)
            return {pages.page, std::uint32_t(placed)};
        if (const auto maps = longValueMapsOf(table_.definition(), table_.format(), column.number))
            UsageMapEditor(table_.file(), table_.format(), maps->free, false, [this] {
                return table_.allocatePage();
            }).remove(pages.page);
    }
    pages.page = newPage(column);
    auto page = table_.file().writablePage(pages.page);
    const int placed = DataPageEditor(*page, table_.format()).appendRow(row, 0);
    if (placed < 0)
        throwCorrupt(QStringLiteral("a long value's row does not fit an empty page"));
    return {pages.page, std::uint32_t(placed)};
}

std::uint32_t LongValueStore::newPage(const ColumnDef& column) {
    const auto maps = longValueMapsOf(table_.definition(), table_.format(), column.number);
    // Without long-value maps a page could not be listed as the column's, so the value is refused
    // before any page is allocated.
    if (!maps)
        throw engine::EngineError(engine::ErrorNumber::NotSupported,
                                  QStringLiteral("The field '%1' has no pages of its own for "
                                                 "long values; its value cannot be stored.")
                                      .arg(column.name));
    const std::uint32_t number = table_.allocatePage();
    {
        auto page = table_.file().writablePage(number);
        DataPageEditor::initialise(*page, table_.format(), 0);
        // initialise() lays the page out as an empty data page; the owner field is then
        // overwritten to mark it as a long-value page.
        std::memcpy(page->data() + ownerOffset, "LVAL", 4);
    }
    const auto allocate = [this] { return table_.allocatePage(); };
    // The new page goes into both the owned and the free map, each editor being handed
    // table_.allocatePage as its source of pages.
    UsageMapEditor(table_.file(), table_.format(), maps->owned, false, allocate).add(number);
    UsageMapEditor(table_.file(), table_.format(), maps->free, false, allocate).add(number);
    return number;
}

} // namespace tw::access

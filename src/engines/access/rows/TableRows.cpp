/*
 * Lists a table's live records as pairs of header position and data position. locateRows takes the
 * table's pages from its usage map and hands each page to locateRowsOnPage. That function ignores
 * pages that are not this table's data pages and skips deleted slots. For a moved record, it
 * follows the forwarding pointer through followForward to where the bytes now lie. A trail that
 * ends at a slot marked both deleted and overflowed leaves the record out.
 */
#include "engines/access/rows/TableRows.h"

#include "engines/access/file/PageFile.h"
#include "engines/access/space/DataPage.h"
#include "engines/access/space/UsageMap.h"

#include <optional>

namespace tw::access {

namespace {

// Access moves a record at most once; a longer trail is damage.
constexpr int maxForwardHops = 4;

} // namespace

// Follows at most maxForwardHops pointers. Each hop must stay in this table and land on an
// existing row, and the first slot without the overflow flag is returned. A longer trail throws.
std::optional<RowPosition> followForward(PageFile& file, const JetFormat& format,
                                         RowPosition target, const TableDefinition& table) {
    RowPosition at = target;
    for (int hop = 0; hop < maxForwardHops; ++hop) {
        const DataPage page(file.page(at.page), format, at.page);
        if (page.owner() != table.firstPage)
            throwCorrupt(QStringLiteral("a moved record points into another table"));
        if (at.row >= page.rowCount())
            throwCorrupt(QStringLiteral("a moved record points at a missing row"));
        const std::uint16_t word = page.rowWord(static_cast<std::uint16_t>(at.row));
        const std::uint16_t both = DataPage::deletedFlag | DataPage::overflowFlag;
        // Deleted and overflowed together give nullopt, so the caller drops the record.
        if ((word & both) == both)
            return std::nullopt;
        if (!(word & DataPage::overflowFlag))
            return at;
        // An overflowed slot's first four bytes are a page/row pointer to the next place.
        at = RowPosition::fromPointer(page.row(static_cast<std::uint16_t>(at.row)).u32(0));
    }
    throwCorrupt(QStringLiteral("a moved record could not be found"));
}

void locateRowsOnPage(PageFile& file, const JetFormat& format, const TableDefinition& table,
                      std::uint32_t number, std::vector<RowLocation>& rows) {
    const ByteView bytes = file.page(number);
    // Freed pages keep their old content: only live data pages of this table count.
    if (bytes.u8(0) != DataPage::pageType || bytes.u32(4) != table.firstPage)
        return;
    const DataPage page(bytes, format, number);
    for (std::uint16_t row = 0; row < page.rowCount(); ++row) {
        const std::uint16_t word = page.rowWord(row);
        if (word & DataPage::deletedFlag)
            continue; // deleted, or the new home of a moved record (found via its header)
        const RowPosition header{number, row};
        if (!(word & DataPage::overflowFlag)) {
            // An unmoved record: its header and its data are the same slot.
            rows.push_back({header, header});
            continue;
        }
        const auto moved =
            followForward(file, format, RowPosition::fromPointer(page.row(row).u32(0)), table);
        if (moved)
            rows.push_back({header, *moved});
    }
}

std::vector<RowLocation> locateRows(PageFile& file, const JetFormat& format,
                                    const TableDefinition& table) {
    std::vector<RowLocation> rows;
    const RowPosition mapRow = RowPosition::fromPointer(table.ownedPagesPointer);
    for (const std::uint32_t number : usageMapPages(file, format, mapRow))
        locateRowsOnPage(file, format, table, number, rows);
    return rows;
}

} // namespace tw::access

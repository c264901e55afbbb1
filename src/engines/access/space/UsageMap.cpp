/*
 * Lists the pages a usage map marks. The map is a row whose first byte gives its kind. An inline
 * map holds a starting page number and a bitmap in the row itself. A reference map holds four-byte
 * numbers of bitmap pages, each covering a fixed run of pages. Both kinds go through addBits,
 * which turns set bits into ascending page numbers and rejects any page past the file's page
 * count.
 */
#include "engines/access/space/UsageMap.h"

#include "engines/access/file/PageFile.h"
#include "engines/access/space/DataPage.h"

namespace tw::access {

namespace {

constexpr std::uint8_t inlineMap = 0;
constexpr std::uint8_t referenceMap = 1;
constexpr std::uint8_t bitmapPageType = 0x05;

void addBits(ByteView bitmap, std::uint64_t firstPage, std::uint32_t pageCount,
             std::vector<std::uint32_t>& pages) {
    for (std::size_t byte = 0; byte < bitmap.size(); ++byte) {
        const std::uint8_t bits = bitmap.data()[byte];
        if (bits == 0)
            continue;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (!(bits & (1u << bit)))
                continue;
            // Bit b of byte n stands for page firstPage + n*8 + b. For example, firstPage 100,
            // byte 2, bit 3 gives page 119. The sum is 64-bit so that it cannot wrap before the
            // bound check.
            const std::uint64_t page = firstPage + byte * 8 + bit;
            if (page >= pageCount)
                throwCorrupt(QStringLiteral("a usage map names page %1 beyond the end of the file")
                                 .arg(page));
            pages.push_back(static_cast<std::uint32_t>(page));
        }
    }
}

} // namespace

std::vector<std::uint32_t> usageMapPages(PageFile& file, const JetFormat& format,
                                         RowPosition mapRow) {
    const ByteView map = rowAt(file, format, mapRow);
    std::vector<std::uint32_t> pages;
    const std::uint8_t kind = map.u8(0);
    if (kind == inlineMap) {
        // Bytes 1 to 4 hold the first page, and the bitmap follows from byte 5. A row shorter than
        // that gives an empty bitmap.
        addBits(map.sub(5, map.size() < 5 ? 0 : map.size() - 5), map.u32(1), file.pageCount(),
                pages);
    } else if (kind == referenceMap) {
        // Each bitmap page has a 4-byte header. With 4096-byte pages an entry covers 4092*8 =
        // 32736 pages, and entry k starts at page k*32736.
        const std::size_t pagesPerMapPage = (file.pageSize() - 4) * 8;
        for (std::size_t entry = 0; 1 + entry * 4 + 4 <= map.size(); ++entry) {
            const std::uint32_t mapPage = map.u32(1 + entry * 4);
            // A zero entry means that range has no bitmap page, so none of its pages are listed.
            if (mapPage == 0)
                continue;
            const ByteView bitmapPage = file.page(mapPage);
            if (bitmapPage.u8(0) != bitmapPageType)
                throwCorrupt(QStringLiteral("page %1 should hold a usage bitmap").arg(mapPage));
            addBits(bitmapPage.sub(4, bitmapPage.size() - 4), entry * pagesPerMapPage,
                    file.pageCount(), pages);
        }
    } else {
        throwCorrupt(QStringLiteral("a usage map has the unknown kind %1").arg(kind));
    }
    return pages;
}

} // namespace tw::access

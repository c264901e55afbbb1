/*
 * Reads rows from one data page without changing it. The constructor checks the page type and that
 * the whole row table lies inside the page. After that, row() turns a row's table word into a
 * slice of the page. rowAt opens the page that a row pointer names and returns that row, for
 * callers that hold only a pointer.
 */
#include "engines/access/space/DataPage.h"

#include "engines/access/file/PageFile.h"

namespace tw::access {

DataPage::DataPage(ByteView page, const JetFormat& format, std::uint32_t number)
    : page_(page), format_(format), number_(number) {
    if (page_.u8(0) != pageType)
        throwCorrupt(QStringLiteral("page %1 should hold rows but is of type %2")
                         .arg(number)
                         .arg(page_.u8(0)));
    rowCount_ = page_.u16(format_.dataRowCount);
    // Every table word up to the row count is inside the page from here on, so rowWord can read
    // any row below the count without its own check.
    page_.require(format_.dataRowTable, std::size_t(rowCount_) * 2);
}

std::uint16_t DataPage::rowWord(std::uint16_t row) const {
    return page_.u16(format_.dataRowTable + std::size_t(row) * 2);
}

ByteView DataPage::row(std::uint16_t row) const {
    if (row >= rowCount_)
        throwCorrupt(QStringLiteral("row %1 of page %2 does not exist").arg(row).arg(number_));
    const std::size_t start = rowWord(row) & offsetMask;
    // Row 0 ends at the page end. With a 4096-byte page and row 0 at offset 4000, that row is 96
    // bytes long.
    const std::size_t end =
        row == 0 ? page_.size() : (rowWord(std::uint16_t(row - 1)) & offsetMask);
    const std::size_t tableEnd = format_.dataRowTable + std::size_t(rowCount_) * 2;
    // The flag bits are masked off first, so even a deleted row is held to its stored offset and
    // must lie between the row table and the row before it.
    if (start < tableEnd || start > end || end > page_.size())
        throwCorrupt(
            QStringLiteral("row %1 of page %2 has impossible bounds").arg(row).arg(number_));
    return page_.sub(start, end - start);
}

ByteView rowAt(PageFile& file, const JetFormat& format, RowPosition position) {
    const DataPage page(file.page(position.page), format, position.page);
    return page.row(static_cast<std::uint16_t>(position.row));
}

} // namespace tw::access

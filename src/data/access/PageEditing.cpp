/*
 * Edits one Access data page in place. Rows sit at the end of the page and grow downward, with row
 * 0 highest. A table of 16-bit row words grows upward from dataRowTable, and each word holds a
 * row's start offset in its low bits and the deleted and overflow flags in its high bits. Free
 * space is the gap between the end of that table and the lowest row, and it is written into bytes
 * 2 and 3 after each change. The constructor checks the page type and the row layout, which all
 * later offset arithmetic depends on.
 */
#include "PageEditing.h"

#include "ByteView.h"
#include "DataPage.h"

#include <cstring>

namespace tw::data::access {

namespace {

constexpr std::uint16_t flagBits = DataPage::deletedFlag | DataPage::overflowFlag;

std::uint16_t readWord(std::span<const std::uint8_t> page, std::size_t at) {
    // Page words are little-endian: low byte first.
    return static_cast<std::uint16_t>(page[at] | (page[at + 1] << 8));
}

} // namespace

DataPageEditor::DataPageEditor(std::span<std::uint8_t> page, const JetFormat& format)
    : page_(page), format_(format) {
    if (page_[0] != DataPage::pageType)
        throwCorrupt(QStringLiteral("a page to change should hold rows"));
    const std::size_t rows = rowCount();
    if (tableEnd(rows) > page_.size())
        throwCorrupt(QStringLiteral("a data page's row table runs past its end"));
    std::size_t previous = page_.size();
    // Each row must start at or below the row before it and above the row table: row 0 at 3900 and
    // row 1 at 3800 pass, but row 1 at 3950 throws.
    for (std::uint16_t r = 0; r < rows; ++r) {
        const std::size_t start = rowWord(r) & DataPage::offsetMask;
        if (start > previous || start < tableEnd(rows))
            throwCorrupt(QStringLiteral("a data page's rows overlap"));
        previous = start;
    }
}

void DataPageEditor::initialise(std::span<std::uint8_t> page, const JetFormat& format,
                                std::uint32_t owner) {
    std::memset(page.data(), 0, page.size());
    // Zeroing the page first leaves a row count of 0, so the free space written by updateFreeSpace
    // is the page size minus dataRowTable.
    page[0] = DataPage::pageType;
    page[1] = 0x01;
    // The owner is stored as a little-endian 32-bit value in bytes 4 to 7.
    page[4] = std::uint8_t(owner & 0xFF);
    page[5] = std::uint8_t((owner >> 8) & 0xFF);
    page[6] = std::uint8_t((owner >> 16) & 0xFF);
    page[7] = std::uint8_t((owner >> 24) & 0xFF);
    DataPageEditor(page, format).updateFreeSpace();
}

std::uint16_t DataPageEditor::rowCount() const {
    return readWord(page_, format_.dataRowCount);
}

std::uint16_t DataPageEditor::rowWord(std::uint16_t row) const {
    return readWord(page_, format_.dataRowTable + std::size_t(row) * 2);
}

void DataPageEditor::setWord(std::size_t at, std::uint16_t value) {
    page_[at] = std::uint8_t(value & 0xFF);
    page_[at + 1] = std::uint8_t(value >> 8);
}

void DataPageEditor::setRowFlags(std::uint16_t row, std::uint16_t flags) {
    const std::uint16_t offset = rowWord(row) & DataPage::offsetMask;
    // Keeps the row's offset and replaces all its flag bits with flags.
    setWord(format_.dataRowTable + std::size_t(row) * 2, std::uint16_t(offset | flags));
}

std::size_t DataPageEditor::rowStart(std::uint16_t row) const {
    return rowWord(row) & DataPage::offsetMask;
}

std::size_t DataPageEditor::rowEnd(std::uint16_t row) const {
    // A row ends where the row before it starts, and row 0 ends at the page end: on a 4096-byte
    // page, row 0 starting at 3900 is 196 bytes long.
    return row == 0 ? page_.size() : rowStart(std::uint16_t(row - 1));
}

std::span<std::uint8_t> DataPageEditor::row(std::uint16_t row) {
    if (row >= rowCount())
        throwCorrupt(QStringLiteral("a row to change does not exist"));
    return page_.subspan(rowStart(row), rowEnd(row) - rowStart(row));
}

std::size_t DataPageEditor::lowestRow() const {
    const std::uint16_t rows = rowCount();
    // On an empty page the lowest row is the page end itself, so all space after the row table is
    // free.
    return rows == 0 ? page_.size() : rowStart(std::uint16_t(rows - 1));
}

std::size_t DataPageEditor::tableEnd(std::size_t rows) const {
    return format_.dataRowTable + rows * 2;
}

std::size_t DataPageEditor::freeSpace() const {
    return lowestRow() - tableEnd(rowCount());
}

void DataPageEditor::updateFreeSpace() {
    setWord(2, static_cast<std::uint16_t>(freeSpace()));
}

bool DataPageEditor::hasRoomFor(std::size_t length) const {
    // The extra 2 bytes are the new row's word in the row table; maxRows also caps the count even
    // when bytes remain.
    return rowCount() < maxRows && freeSpace() >= length + 2;
}

bool DataPageEditor::resizeRow(std::uint16_t row, std::size_t length) {
    const std::uint16_t rows = rowCount();
    if (row >= rows)
        throwCorrupt(QStringLiteral("a row to change does not exist"));
    const std::size_t start = rowStart(row);
    const std::size_t oldLength = rowEnd(row) - start;
    if (length == oldLength)
        return true;
    // Shrinking always fits; growing fails without changing anything when the extra length exceeds
    // free space.
    if (length > oldLength && length - oldLength > freeSpace())
        return false;
    // Every row below this one moves by the difference, keeping its flag bits.
    const std::size_t low = lowestRow();
    const std::size_t newStart = start + oldLength - length;
    const std::size_t newLow = low + oldLength - length;
    // Moves the rows below this one by the length difference. With row 0 at 3900 (196 bytes) and
    // row 1 at 3800 (100 bytes), growing row 0 to 206 moves row 1's 100 bytes down to 3790. This
    // row's own bytes stay where they were, at the tail of its new range.
    std::memmove(page_.data() + newLow, page_.data() + low, start - low);
    // The loop starts at the resized row itself, because its start moves as well: in the example
    // above, row 0 goes to 3890 and row 1 to 3790.
    for (std::uint16_t r = row; r < rows; ++r) {
        const std::uint16_t word = rowWord(r);
        const std::size_t moved = (word & DataPage::offsetMask) + oldLength - length;
        setWord(format_.dataRowTable + std::size_t(r) * 2,
                std::uint16_t(moved | (word & flagBits)));
    }
    (void)newStart;
    updateFreeSpace();
    return true;
}

int DataPageEditor::appendRow(std::span<const std::uint8_t> bytes, std::uint16_t flags) {
    if (!hasRoomFor(bytes.size()))
        return -1;
    const std::uint16_t rows = rowCount();
    // The new row goes directly below the current lowest row; the return value is its index, or -1
    // when hasRoomFor refuses.
    const std::size_t start = lowestRow() - bytes.size();
    std::memcpy(page_.data() + start, bytes.data(), bytes.size());
    // The flags are ORed into the offset, so they must not touch the offset bits.
    setWord(format_.dataRowTable + std::size_t(rows) * 2, std::uint16_t(start | flags));
    setWord(format_.dataRowCount, std::uint16_t(rows + 1));
    updateFreeSpace();
    return rows;
}

} // namespace tw::data::access

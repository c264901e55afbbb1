/*
 * Edits a data page in place through a span. The row count and the row table are read from the
 * page on each call rather than cached, so each step sees what the last one wrote. resizeRow and
 * appendRow move or add row bytes, then rewrite the row table and the free-space word at offset 2.
 * initialise builds an empty page and sets its free space through the same path.
 */
#include "engines/access/space/DataPageEditor.h"

#include "engines/access/file/ByteView.h"
#include "engines/access/file/ByteWriter.h"
#include "engines/access/space/DataPage.h"

#include <cstring>

namespace tw::access {

namespace {

// A row that moves keeps these bits, so a deleted or overflow row stays so after its neighbours
// shift.
constexpr std::uint16_t flagBits = DataPage::deletedFlag | DataPage::overflowFlag;

} // namespace

// Only the row table's size is checked here; each change checks the rows it touches, so that
// editing a page costs what the change costs, not a pass over every row.
DataPageEditor::DataPageEditor(std::span<std::uint8_t> page, const JetFormat& format)
    : page_(page), format_(format) {
    if (page_[0] != DataPage::pageType)
        throwCorrupt(QStringLiteral("a page to change should hold rows"));
    if (tableEnd(rowCount()) > page_.size())
        throwCorrupt(QStringLiteral("a data page's row table runs past its end"));
}

void DataPageEditor::initialise(std::span<std::uint8_t> page, const JetFormat& format,
                                std::uint32_t owner) {
    // Zeroing first leaves the row count at 0, so the free space written below is everything
    // between the empty row table and the page end.
    std::memset(page.data(), 0, page.size());
    page[0] = DataPage::pageType;
    page[1] = 0x01;
    ByteWriter(page).u32(4, owner);
    DataPageEditor(page, format).updateFreeSpace();
}

void DataPageEditor::setWord(std::size_t at, std::uint16_t value) {
    ByteWriter(page_).u16(at, value);
}

void DataPageEditor::setRowFlags(std::uint16_t row, std::uint16_t flags) {
    const std::uint16_t offset = rowWord(row) & DataPage::offsetMask;
    // Only the flag bits change; the offset is kept, so the row's bytes stay where they are.
    setWord(format_.dataRowTable + std::size_t(row) * 2, std::uint16_t(offset | flags));
}

std::span<std::uint8_t> DataPageEditor::row(std::uint16_t row) {
    if (row >= rowCount())
        throwCorrupt(QStringLiteral("a row to change does not exist"));
    const std::size_t start = rowStart(row);
    const std::size_t end = rowEnd(row);
    if (start > end || end > page_.size() || start < tableEnd(rowCount()))
        throwCorrupt(QStringLiteral("a row to change has impossible bounds"));
    return page_.subspan(start, end - start);
}

std::size_t DataPageEditor::lowestRow() const {
    const std::uint16_t rows = rowCount();
    // With rows packed in order, the last row is the lowest. With no rows, the page end stands in
    // for it.
    return rows == 0 ? page_.size() : rowStart(std::uint16_t(rows - 1));
}

std::size_t DataPageEditor::tableEnd(std::size_t rows) const {
    return format_.dataRowTable + rows * 2;
}

std::size_t DataPageEditor::freeSpace() const {
    const std::size_t low = lowestRow();
    // A lowest row inside the row table or past the page means the rows and the table overlap,
    // which no count of free bytes can describe.
    if (low < tableEnd(rowCount()) || low > page_.size())
        throwCorrupt(QStringLiteral("a data page's rows overlap its row table"));
    return low - tableEnd(rowCount());
}

void DataPageEditor::updateFreeSpace() {
    setWord(2, static_cast<std::uint16_t>(freeSpace()));
}

bool DataPageEditor::hasRoomFor(std::size_t length) const {
    // The extra 2 bytes are the new row's table word, which comes out of the same gap as the row.
    return rowCount() < maxRows && freeSpace() >= length + 2;
}

bool DataPageEditor::resizeRow(std::uint16_t row, std::size_t length) {
    const std::uint16_t rows = rowCount();
    if (row >= rows)
        throwCorrupt(QStringLiteral("a row to change does not exist"));
    // The rows from this one down must lie in order, or moving them would go astray.
    std::size_t above = rowEnd(row);
    if (above > page_.size())
        throwCorrupt(QStringLiteral("a data page's rows overlap"));
    // Each start must be at or below the one before it. Otherwise the single memmove below would
    // carry the wrong bytes.
    for (std::uint16_t r = row; r < rows; ++r) {
        const std::size_t at = rowStart(r);
        if (at > above)
            throwCorrupt(QStringLiteral("a data page's rows overlap"));
        above = at;
    }
    const std::size_t start = rowStart(row);
    const std::size_t oldLength = rowEnd(row) - start;
    if (length == oldLength)
        return true;
    // Growing needs only the difference from the gap. Shrinking always fits.
    if (length > oldLength && length - oldLength > freeSpace())
        return false;
    // Every row below this one moves by the difference, keeping its flag bits.
    const std::size_t low = lowestRow();
    if (low < tableEnd(rows))
        throwCorrupt(QStringLiteral("a data page's rows overlap its row table"));
    // Example: a 40-byte row grows to 60, so everything from the lowest row up to this row's start
    // moves 20 bytes down, and newLow is low minus 20.
    const std::size_t newLow = low + oldLength - length;
    // Only the rows after this one, lying in [low, start), are moved. This row's own bytes are
    // left for the caller to write.
    std::memmove(page_.data() + newLow, page_.data() + low, start - low);
    // The loop starts at this row, since its start moves by the same amount while its end stays.
    for (std::uint16_t r = row; r < rows; ++r) {
        const std::uint16_t word = rowWord(r);
        const std::size_t moved = (word & DataPage::offsetMask) + oldLength - length;
        setWord(format_.dataRowTable + std::size_t(r) * 2,
                std::uint16_t(moved | (word & flagBits)));
    }
    updateFreeSpace();
    return true;
}

int DataPageEditor::appendRow(std::span<const std::uint8_t> bytes, std::uint16_t flags) {
    if (!hasRoomFor(bytes.size()))
        return -1;
    const std::uint16_t rows = rowCount();
    // The new row goes just below the lowest row. hasRoomFor has already made sure it stays clear
    // of the table, new word included.
    const std::size_t start = lowestRow() - bytes.size();
    std::memcpy(page_.data() + start, bytes.data(), bytes.size());
    setWord(format_.dataRowTable + std::size_t(rows) * 2, std::uint16_t(start | flags));
    // The count is raised before the free space is recomputed, so that freeSpace counts the new
    // table word as used.
    setWord(format_.dataRowCount, std::uint16_t(rows + 1));
    updateFreeSpace();
    // The new row's number is the count before it was added.
    return rows;
}

} // namespace tw::access

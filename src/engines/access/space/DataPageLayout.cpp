/*
 * Rebuilds a data page from a snapshot. load copies the page and records each row's word, start
 * and length. replace points a row at bytes appended to a side buffer. store packs every row back
 * down from the end of a target page in row order. When the rows and the table do not fit,
 * chooseMoves marks records for the caller's MoveOut, and each marked row is written as a
 * four-byte pointer. load must come before row, replace and store.
 */
#include "engines/access/space/DataPageLayout.h"

#include "engines/access/file/ByteWriter.h"
#include "engines/access/space/DataPage.h"

#include <cstring>

namespace tw::access {

namespace {

constexpr std::size_t pointerSize = 4;
constexpr std::size_t freeSpaceWord = 2;
constexpr std::uint16_t bothFlags = DataPage::deletedFlag | DataPage::overflowFlag;

} // namespace

void DataPageLayout::load(std::span<const std::uint8_t> page, std::uint32_t number) {
    number_ = number;
    loaded_.assign(page.begin(), page.end());
    replacements_.clear();
    rows_.clear();
    const ByteView bytes(loaded_.data(), loaded_.size());
    const std::uint16_t count = bytes.u16(format_.dataRowCount);
    const std::size_t tableEnd = format_.dataRowTable + std::size_t(count) * 2;
    // The whole row table must lie inside the page before any word of it is read.
    bytes.require(0, tableEnd);
    std::size_t end = loaded_.size();
    for (std::uint16_t r = 0; r < count; ++r) {
        Row row;
        row.word = bytes.u16(format_.dataRowTable + std::size_t(r) * 2);
        const std::size_t start = row.word & DataPage::offsetMask;
        // Rows are walked from row 0 down, so end is the start of the previous row, or the page
        // end for row 0.
        const bool sound = start >= tableEnd && start <= end && end <= loaded_.size();
        // A deleted row's bytes mean nothing: bounds that make no sense are let go.
        if (!sound && (row.word & bothFlags) != bothFlags)
            throwCorrupt(
                QStringLiteral("row %1 of page %2 has impossible bounds").arg(r).arg(number));
        // A deleted row with bad bounds is kept as an empty row at the previous row's start.
        row.start = sound ? start : end;
        row.length = sound ? end - start : 0;
        rows_.push_back(row);
        end = start;
    }
}

ByteView DataPageLayout::row(std::uint16_t row) const {
    const auto bytes = bytesOf(rows_.at(row));
    return ByteView(bytes.data(), bytes.size());
}

void DataPageLayout::replace(std::uint16_t row, std::span<const std::uint8_t> bytes) {
    Row& target = rows_.at(row);
    target.replaced = true;
    // Replacement bytes only accumulate. A row replaced twice points at its newest bytes, and its
    // older bytes stay in the buffer unused.
    target.start = replacements_.size();
    target.length = bytes.size();
    replacements_.insert(replacements_.end(), bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> DataPageLayout::bytesOf(const Row& row) const {
    const std::vector<std::uint8_t>& from = row.replaced ? replacements_ : loaded_;
    return std::span(from.data() + row.start, row.length);
}

bool DataPageLayout::fits(std::size_t total) const {
    // total counts row bytes only. The row table, two bytes per row, sits in front of the rows
    // from dataRowTable.
    return format_.dataRowTable + rows_.size() * 2 + total <= loaded_.size();
}

// Records leave from the end of the row table, so that the records before them keep their
// place and readers walking the page in order find most of them where they were.
std::size_t DataPageLayout::chooseMoves(std::size_t total) {
    moving_.assign(rows_.size(), false);
    for (std::size_t r = rows_.size(); r-- > 0 && !fits(total);) {
        const Row& row = rows_[r];
        // Flagged rows are skipped: deleted rows, and overflow rows that already hold a pointer. A
        // row of four bytes or fewer gains nothing by becoming a pointer.
        if ((row.word & bothFlags) != 0 || row.length <= pointerSize)
            continue;
        moving_[r] = true;
        // Each move saves the record's length less the pointer left behind. A 100-byte record, for
        // example, saves 96 bytes.
        total -= row.length - pointerSize;
    }
    return total;
}

void DataPageLayout::store(std::span<std::uint8_t> page, const MoveOut& moveOut) {
    std::size_t total = 0;
    for (const Row& row : rows_)
        total += row.length;
    // chooseMoves only marks rows, so when even every eligible move is not enough, nothing has
    // been written to the page or handed to moveOut.
    if (!fits(chooseMoves(total)))
        throw engine::EngineError(
            engine::ErrorNumber::NotSupported,
            QStringLiteral("The records of page %1 cannot be laid out again on "
                           "it. Nothing was changed.")
                .arg(number_));
    const ByteWriter out(page);
    std::size_t at = page.size();
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        std::uint16_t flags = rows_[r].word & bothFlags;
        std::uint8_t pointer[pointerSize];
        std::span<const std::uint8_t> bytes = bytesOf(rows_[r]);
        if (moving_[r]) {
            // The record is placed elsewhere first, and the position it returns is packed as a
            // pointer, page shifted left by 8 over the row byte.
            ByteWriter(pointer, pointerSize).u32(0, moveOut(bytes).pointer());
            bytes = std::span<const std::uint8_t>(pointer, pointerSize);
            // The row's former flags are dropped: a moved record's row carries only the overflow
            // flag.
            flags = DataPage::overflowFlag;
        }
        at -= bytes.size();
        std::memcpy(page.data() + at, bytes.data(), bytes.size());
        out.u16(format_.dataRowTable + r * 2, std::uint16_t(at | flags));
    }
    const std::size_t tableEnd = format_.dataRowTable + rows_.size() * 2;
    // The gap between the row table and the lowest row is cleared of the old layout's bytes, and
    // its size becomes the free-space word.
    std::memset(page.data() + tableEnd, 0, at - tableEnd);
    out.u16(freeSpaceWord, std::uint16_t(at - tableEnd));
}

} // namespace tw::access

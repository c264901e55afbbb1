#pragma once

#include "engines/access/file/JetFormat.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tw::access {

// Changes the rows of one data page in place and keeps its row table and free-space word
// exact. Rows pack down from the end of the page in row order (row 0 highest), so a row
// that changes length moves every row after it; row numbers and their flag bits never change,
// since indexes and moved-record pointers name rows by number.
class DataPageEditor {
  public:
    static constexpr std::size_t maxRows = 255; // a row pointer holds the row in one byte

    DataPageEditor(std::span<std::uint8_t> page, const JetFormat& format);

    // A fresh data page of `owner`'s table (or of no table for owner 0), with no rows.
    static void initialise(std::span<std::uint8_t> page, const JetFormat& format,
                           std::uint32_t owner);

    std::uint16_t rowCount() const { return word(format_.dataRowCount); }
    std::uint16_t rowWord(std::uint16_t row) const {
        return word(format_.dataRowTable + std::size_t(row) * 2);
    }
    void setRowFlags(std::uint16_t row, std::uint16_t flags);
    std::span<std::uint8_t> row(std::uint16_t row);
    // Bytes between the row table and the lowest row, as Access counts them.
    std::size_t freeSpace() const;

    // Gives a row a new length, its end staying where it is; false (nothing changed) when
    // the page has no room for it. The row's bytes are to be written by the caller.
    bool resizeRow(std::uint16_t row, std::size_t length);
    // Adds a row with the given flag bits; -1 when the page has no room.
    int appendRow(std::span<const std::uint8_t> bytes, std::uint16_t flags);
    bool hasRoomFor(std::size_t length) const;

  private:
    std::uint16_t word(std::size_t at) const {
        return static_cast<std::uint16_t>(page_[at] | (page_[at + 1] << 8));
    }
    std::size_t rowStart(std::uint16_t row) const { return rowWord(row) & 0x1FFFu; }
    std::size_t rowEnd(std::uint16_t row) const {
        return row == 0 ? page_.size() : rowStart(std::uint16_t(row - 1));
    }
    std::size_t lowestRow() const;
    std::size_t tableEnd(std::size_t rows) const;
    void setWord(std::size_t at, std::uint16_t value);
    void updateFreeSpace();

    std::span<std::uint8_t> page_;
    const JetFormat& format_;
};

} // namespace tw::access

#pragma once

#include "engines/access/file/ByteView.h"
#include "engines/access/file/JetFormat.h"
#include "engines/access/space/RowPosition.h"

#include <cstdint>

namespace tw::access {

class PageFile;

// The rows of one data page (type 0x01): table rows, long-value rows and usage maps.
class DataPage {
  public:
    static constexpr std::uint8_t pageType = 0x01;
    static constexpr std::uint16_t deletedFlag = 0x8000;
    static constexpr std::uint16_t overflowFlag = 0x4000;
    static constexpr std::uint16_t offsetMask = 0x1FFF;

    // Checks the page type; anything else is a Corrupt error naming what was expected.
    DataPage(ByteView page, const JetFormat& format, std::uint32_t number);

    std::uint32_t owner() const { return page_.u32(4); }
    std::uint16_t rowCount() const { return rowCount_; }
    std::uint16_t rowWord(std::uint16_t row) const;
    // The bytes of one row, from its offset to the start of the row before it.
    ByteView row(std::uint16_t row) const;

  private:
    ByteView page_;
    const JetFormat& format_;
    std::uint32_t number_;
    std::uint16_t rowCount_;
};

// The bytes of the row a pointer names, on any data page.
ByteView rowAt(PageFile& file, const JetFormat& format, RowPosition position);

} // namespace tw::access

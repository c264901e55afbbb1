#pragma once

#include <QtGlobal>

#include <cstdint>

namespace tw::access {

// A row pointer as Access stores it: the row number in the low byte, the page above it.
struct RowPosition {
    std::uint32_t page = 0;
    std::uint32_t row = 0;
    static RowPosition fromPointer(std::uint32_t pointer) {
        return {pointer >> 8, pointer & 0xFFu};
    }
    std::uint32_t pointer() const { return page << 8 | row; }
    // A record's identity is the pointer to the row indexes point at.
    qint64 id() const { return qint64(pointer()); }
    bool operator==(const RowPosition&) const = default;
};

} // namespace tw::access

#pragma once

#include <QtGlobal>

#include <cstdint>

namespace tw::data::access {

// A row pointer as Access stores it: the row number in the low byte, the page above it.
struct RowPosition {
    std::uint32_t page = 0;
    std::uint32_t row = 0;
    static RowPosition fromPointer(std::uint32_t pointer) {
        return {pointer >> 8, pointer & 0xFFu};
    }
    qint64 id() const { return qint64(page) << 8 | qint64(row); }
    bool operator==(const RowPosition&) const = default;
};

} // namespace tw::data::access

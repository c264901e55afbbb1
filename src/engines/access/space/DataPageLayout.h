#pragma once

#include "engines/access/file/ByteView.h"
#include "engines/access/file/JetFormat.h"
#include "engines/access/space/RowPosition.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tw::access {

// Lays a data page out anew with all its rows at once. A split rewrites every record of a
// page, and packing the page once costs far less than growing its rows one at a time. Row
// numbers and their flag bits stay as they are, since indexes and pointers name rows by
// number; a record that no longer fits moves out, and its row keeps only a pointer to it.
class DataPageLayout {
  public:
    explicit DataPageLayout(const JetFormat& format) : format_(format) {}

    // Takes a copy of the page's rows as they are now.
    void load(std::span<const std::uint8_t> page, std::uint32_t number);
    std::uint16_t rowCount() const { return std::uint16_t(rows_.size()); }
    std::uint16_t rowWord(std::uint16_t row) const { return rows_[row].word; }
    // The row's bytes as loaded (valid until the next load).
    ByteView row(std::uint16_t row) const;

    // New bytes for a row that holds a record.
    void replace(std::uint16_t row, std::span<const std::uint8_t> bytes);

    // Puts a record that leaves the page somewhere else and says where.
    using MoveOut = std::function<RowPosition(std::span<const std::uint8_t> record)>;
    // Writes the rows into `page`, in row order from its end. While they do not fit, the
    // records nearest the end of the row table move out (their rows become pointers).
    void store(std::span<std::uint8_t> page, const MoveOut& moveOut);

  private:
    struct Row {
        std::uint16_t word = 0;
        bool replaced = false;
        std::size_t start = 0; // in loaded_, or in replacements_ when replaced
        std::size_t length = 0;
    };
    std::span<const std::uint8_t> bytesOf(const Row& row) const;
    bool fits(std::size_t total) const;
    std::size_t chooseMoves(std::size_t total);

    const JetFormat& format_;
    std::uint32_t number_ = 0;
    std::vector<std::uint8_t> loaded_;
    std::vector<std::uint8_t> replacements_;
    std::vector<Row> rows_;
    std::vector<bool> moving_;
};

} // namespace tw::access

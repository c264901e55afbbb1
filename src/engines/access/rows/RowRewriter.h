#pragma once

#include "engines/access/file/ByteView.h"
#include "engines/access/file/JetFormat.h"
#include "engines/access/rows/RowSlotTable.h"
#include "engines/access/schema/TableDefinition.h"

#include <cstdint>
#include <vector>

namespace tw::access {

// New stored bytes for a variable-length column, or Null.
struct NewValue {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool null = true;

    static NewValue of(const std::vector<std::uint8_t>& bytes) {
        return {bytes.data(), bytes.size(), false};
    }
};

// Puts a stored row together again in the table's current layout (every column and variable
// slot the definition counts) with new bytes for some variable-length columns. The bytes of
// every other live column are copied as they are; the slots of deleted columns are emptied, so
// that repeated runs do not leave their old pieces behind in every row.
class RowRewriter {
  public:
    // The largest row Access writes (Jet 4 and ACE; Jet 3 pages are half the size).
    static std::size_t maxRowSize(const JetFormat& format) { return format.jet3 ? 2012 : 4060; }

    // `shortcuts`: whether a row that only gains values in new columns at the end of its slot
    // table is put together by the quicker way (the same bytes; off only to compare them).
    RowRewriter(const TableDefinition& table, const JetFormat& format, bool shortcuts = true);

    // values[k] is the stored bytes of targets[k]. `hasSlotTable`: whether the row was written
    // when the table had variable-length columns.
    void build(ByteView row, bool hasSlotTable, const std::vector<const ColumnDef*>& targets,
               const std::vector<NewValue>& values, std::vector<std::uint8_t>& out);

  private:
    // A value's bytes within a row that the caller holds: no ownership to count, as every
    // record of a table passes through here.
    struct Bytes {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
    };
    struct OldRow {
        std::size_t columnCount = 0;
        ByteView mask;
        ByteView fixed;
        std::vector<Bytes> values;
    };
    // What each row needs of a column, worked out once.
    struct FixedColumn {
        std::size_t number = 0;
        std::size_t end = 0; // of its bytes in the fixed area
        bool boolean = false;
    };
    struct VariableColumn {
        std::size_t number = 0;
        std::size_t slot = 0;
    };
    // Fills old_; its buffers are reused from row to row.
    void parse(ByteView row, bool hasSlotTable);
    void setMaskBit(std::size_t number, bool on) {
        if (number / 8 >= mask_.size())
            return;
        const auto bit = std::uint8_t(1u << (number % 8));
        mask_[number / 8] =
            on ? std::uint8_t(mask_[number / 8] | bit) : std::uint8_t(mask_[number / 8] & ~bit);
    }
    bool appendToJet4Row(ByteView row, const std::vector<const ColumnDef*>& targets,
                         const std::vector<NewValue>& values, std::vector<std::uint8_t>& out);
    void finishBuild(const std::vector<const ColumnDef*>& targets,
                     const std::vector<NewValue>& values, std::vector<std::uint8_t>& out);
    void checkRowSize(std::size_t size) const;
    void assembleJet4(std::vector<std::uint8_t>& out);
    void assembleJet3(std::vector<std::uint8_t>& out);

    const TableDefinition& table_;
    const JetFormat& format_;
    std::size_t fixedSize_ = 0; // the fixed area every live fixed column needs
    std::vector<char> liveSlot_;
    std::size_t leadingLiveSlots_ = 0; // slots 0..n-1 all hold a column's values
    bool shortcuts_ = true;
    std::vector<FixedColumn> fixedColumns_;
    std::vector<VariableColumn> variableColumns_;
    // Scratch of one build.
    OldRow old_;
    RowSlotTable layout_;
    std::vector<std::size_t> offsets_; // of the row being assembled
    std::vector<std::uint8_t> fixed_;
    std::vector<Bytes> slots_;
    std::vector<std::uint8_t> mask_;
};

} // namespace tw::access

#pragma once

#include "engines/access/file/ByteView.h"
#include "engines/access/file/JetFormat.h"

#include <cstddef>
#include <vector>

namespace tw::access {

// Where the parts of a stored row lie: the column count at its start, the null mask at its
// end and, below the mask, the table of where each variable-length value starts. Reading a
// row and rewriting it must agree on every offset, so both read it here.
struct RowSlotTable {
    std::size_t columnCount = 0;
    std::size_t maskStart = 0;  // the null mask runs from here to the end of the row
    std::size_t tableStart = 0; // the slot table's lowest byte; maskStart when there is none
    // Slot i spans [offsets[i], offsets[i + 1]); the last offset marks the end of the data.
    // Empty when the row has no slot table.
    std::vector<std::size_t> offsets;

    // A Corrupt error when the mask or the slot table cannot lie inside `row`.
    void read(ByteView row, const JetFormat& format, bool hasSlotTable);

  private:
    void readJet4(ByteView row);
    void readJet3(ByteView row);
};

} // namespace tw::access

#include "engines/access/rows/RowSlotTable.h"

namespace tw::access {

void RowSlotTable::read(ByteView row, const JetFormat& format, bool hasSlotTable) {
    offsets.clear();
    columnCount = format.jet3 ? row.u8(0) : row.u16(0);
    const std::size_t maskLength = (columnCount + 7) / 8;
    if (maskLength + format.rowCountSize > row.size())
        throwCorrupt(QStringLiteral("a row is shorter than its null mask"));
    maskStart = row.size() - maskLength;
    tableStart = maskStart;
    if (!hasSlotTable)
        return;
    if (format.jet3)
        readJet3(row);
    else
        readJet4(row);
}

void RowSlotTable::readJet4(ByteView row) {
    const std::size_t count = row.u16(maskStart - 2);
    // count + 1 offsets sit below the count, the last one marking the end of the data.
    if (maskStart < 4 + 2 * count)
        throwCorrupt(QStringLiteral("a row's variable-length table is too long"));
    tableStart = maskStart - 4 - 2 * count;
    offsets.resize(count + 1);
    for (std::size_t i = 0; i <= count; ++i)
        offsets[i] = row.u16(maskStart - 4 - 2 * i);
}

void RowSlotTable::readJet3(ByteView row) {
    // Jet 3 keeps one-byte offsets; a "jump table" says at which slots another 256 is added.
    const std::size_t count = row.u8(maskStart - 1);
    std::size_t jumps = (row.size() - 1) / 256;
    if (maskStart < 2 + jumps + count)
        throwCorrupt(QStringLiteral("a row's variable-length table is too long"));
    const std::size_t last = maskStart - 2 - jumps; // offset of slot 0
    tableStart = last - count;
    if ((last - count) / 256 < jumps)
        --jumps; // the last jump entry is a dummy
    std::size_t used = 0;
    offsets.resize(count + 1);
    for (std::size_t i = 0; i <= count; ++i) {
        while (used < jumps && i == row.u8(maskStart - 2 - used))
            ++used;
        offsets[i] = row.u8(last - i) + used * 256;
    }
}

} // namespace tw::access

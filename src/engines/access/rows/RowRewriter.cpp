#include "engines/access/rows/RowRewriter.h"

#include "engines/access/file/ByteWriter.h"
#include "engines/access/rows/ValueDecoding.h"

#include <algorithm>
#include <cstring>

namespace tw::access {

RowRewriter::RowRewriter(const TableDefinition& table, const JetFormat& format, bool shortcuts)
    : table_(table), format_(format), liveSlot_(table.variableSlots, 0), shortcuts_(shortcuts) {
    for (const ColumnDef& column : table.columns) {
        if (column.isFixed()) {
            const std::size_t width = fixedWidthOf(column.type);
            const std::size_t end = column.fixedOffset + (width != 0 ? width : column.length);
            fixedSize_ = std::max(fixedSize_, end);
            fixedColumns_.push_back({column.number, end, column.type == ColumnType::Boolean});
            continue;
        }
        if (column.varSlot < liveSlot_.size())
            liveSlot_[column.varSlot] = 1;
        variableColumns_.push_back({column.number, column.varSlot});
    }
    while (leadingLiveSlots_ < liveSlot_.size() && liveSlot_[leadingLiveSlots_])
        ++leadingLiveSlots_;
}

void RowRewriter::parse(ByteView row, bool hasSlotTable) {
    OldRow& old = old_;
    old.values.clear();
    layout_.read(row, format_, hasSlotTable);
    const std::size_t countSize = format_.rowCountSize;
    old.columnCount = layout_.columnCount;
    const std::size_t maskStart = layout_.maskStart;
    old.mask = row.sub(maskStart, row.size() - maskStart);
    const std::vector<std::size_t>& offsets = layout_.offsets;
    const std::size_t tableStart = layout_.tableStart;
    const std::size_t fixedEnd = offsets.empty() ? maskStart : offsets.front();
    if (fixedEnd < countSize || fixedEnd > tableStart)
        throwCorrupt(QStringLiteral("a row's fixed-length part has impossible bounds"));
    old.fixed = row.sub(countSize, fixedEnd - countSize);
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
        const std::size_t start = offsets[i];
        const std::size_t end = offsets[i + 1];
        // A slot of a deleted column may hold anything; only the live ones must be sound.
        if (i < liveSlot_.size() && liveSlot_[i] && (start > end || end > tableStart))
            throwCorrupt(QStringLiteral("a row's variable-length value has impossible bounds"));
        old.values.push_back(
            start <= end && end <= tableStart ? Bytes{row.data() + start, end - start} : Bytes{});
    }
}

// The common case of a split: a Jet 4 row written in the table's layout before new columns
// were added, all its slots live, gains values in those columns only. Its bytes up to the
// end of its data stay as they are, and so do their offsets; the new values, offsets and the
// wider null mask follow. Anything else (or anything odd, which the general way reports)
// returns false and takes the general way; a row whose slot table cannot be read at all is
// reported here as the general way would report it.
bool RowRewriter::appendToJet4Row(ByteView row, const std::vector<const ColumnDef*>& targets,
                                  const std::vector<NewValue>& values,
                                  std::vector<std::uint8_t>& out) {
    const std::uint8_t* in = row.data();
    layout_.read(row, format_, true);
    const std::size_t columnCount = layout_.columnCount;
    const std::size_t maskStart = layout_.maskStart;
    const std::size_t maskLength = row.size() - maskStart;
    const std::vector<std::size_t>& offsets = layout_.offsets;
    const std::size_t count = offsets.size() - 1;
    if (count > leadingLiveSlots_ || count + targets.size() != table_.variableSlots)
        return false;
    for (std::size_t k = 0; k < targets.size(); ++k)
        if (targets[k]->varSlot != count + k)
            return false;
    const std::size_t tableStart = layout_.tableStart;
    std::size_t previous = offsets[0];
    if (previous < 2 + fixedSize_ || previous > tableStart)
        return false;
    for (std::size_t i = 1; i <= count; ++i) {
        const std::size_t next = offsets[i];
        if (next < previous || next > tableStart)
            return false;
        previous = next;
    }
    const std::size_t dataEnd = previous;
    std::size_t added = 0;
    for (const NewValue& value : values)
        added += value.size;
    const std::size_t newCount = count + targets.size();
    const std::size_t newMaskLength = (std::size_t(table_.maxColumns) + 7) / 8;
    const std::size_t newSize = dataEnd + added + 2 * (newCount + 1) + 2 + newMaskLength;
    if (newSize > maxRowSize(format_))
        return false;
    out.resize(newSize);
    const ByteWriter put(out);
    std::uint8_t* to = out.data();
    put.u16(0, table_.maxColumns);
    std::memcpy(to + 2, in + 2, dataEnd - 2);
    to += dataEnd;
    const std::size_t tableAt = newSize - newMaskLength - 2;
    put.u16(tableAt, std::uint16_t(newCount));
    for (std::size_t i = 0; i <= count; ++i)
        put.u16(tableAt - 2 - 2 * i, std::uint16_t(offsets[i]));
    std::size_t at = dataEnd;
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (values[k].size != 0)
            std::memcpy(to, values[k].data, values[k].size);
        to += values[k].size;
        at += values[k].size;
        put.u16(tableAt - 2 - 2 * (count + 1 + k), std::uint16_t(at));
    }
    // The mask is put together in place, a byte at a time (every record passes here).
    std::uint8_t* mask = out.data() + newSize - newMaskLength;
    const std::size_t kept = std::min(maskLength, newMaskLength);
    std::memcpy(mask, in + maskStart, kept);
    std::memset(mask + kept, 0, newMaskLength - kept);
    // Bytes past the old mask are zero already; only its last byte may hold bits it never meant.
    if (columnCount < kept * 8)
        mask[columnCount / 8] &= std::uint8_t((1u << (columnCount % 8)) - 1);
    for (std::size_t k = 0; k < targets.size(); ++k) {
        const std::size_t number = targets[k]->number;
        if (number / 8 >= newMaskLength)
            continue;
        const auto bit = std::uint8_t(1u << (number % 8));
        mask[number / 8] = values[k].null ? std::uint8_t(mask[number / 8] & ~bit)
                                          : std::uint8_t(mask[number / 8] | bit);
    }
    return true;
}

void RowRewriter::build(ByteView row, bool hasSlotTable,
                        const std::vector<const ColumnDef*>& targets,
                        const std::vector<NewValue>& values, std::vector<std::uint8_t>& out) {
    if (shortcuts_ && hasSlotTable && !format_.jet3 && appendToJet4Row(row, targets, values, out))
        return;
    parse(row, hasSlotTable);
    const OldRow& old = old_;
    const std::size_t columns = table_.maxColumns;
    fixed_.assign(old.fixed.data(), old.fixed.data() + old.fixed.size());
    if (fixed_.size() < fixedSize_)
        fixed_.resize(fixedSize_, 0);

    mask_.assign((columns + 7) / 8, 0);
    std::copy_n(old.mask.data(), std::min(old.mask.size(), mask_.size()), mask_.begin());
    auto setBit = [this](std::size_t number, bool on) { setMaskBit(number, on); };
    // Bits past the row's own column count were never meant: those columns read as Null.
    for (std::size_t n = old.columnCount; n < mask_.size() * 8; ++n)
        setBit(n, false);

    for (const FixedColumn& column : fixedColumns_)
        if (column.end > old.fixed.size() && !column.boolean)
            setBit(column.number, false); // the row is older than the column
    slots_.assign(table_.variableSlots, Bytes{});
    for (const VariableColumn& column : variableColumns_) {
        if (column.slot < old.values.size() && column.slot < slots_.size())
            slots_[column.slot] = old.values[column.slot];
        else
            setBit(column.number, false);
    }
    finishBuild(targets, values, out);
}

void RowRewriter::finishBuild(const std::vector<const ColumnDef*>& targets,
                              const std::vector<NewValue>& values, std::vector<std::uint8_t>& out) {
    for (std::size_t k = 0; k < targets.size(); ++k) {
        const ColumnDef& column = *targets[k];
        if (column.varSlot >= slots_.size())
            throwCorrupt(QStringLiteral("a new column has no place in its rows"));
        slots_[column.varSlot] = Bytes{values[k].data, values[k].size};
        setMaskBit(column.number, !values[k].null);
    }
    if (format_.jet3)
        assembleJet3(out);
    else
        assembleJet4(out);
    checkRowSize(out.size());
}

void RowRewriter::checkRowSize(std::size_t size) const {
    if (size > maxRowSize(format_))
        throw engine::EngineError(
            engine::ErrorNumber::NotSupported,
            QStringLiteral("A record would grow to %1 bytes, more than the %2 "
                           "bytes Access allows for one record.")
                .arg(size)
                .arg(maxRowSize(format_)));
}

void RowRewriter::assembleJet4(std::vector<std::uint8_t>& out) {
    const std::size_t columns = table_.maxColumns;
    const std::size_t count = slots_.size();
    std::size_t dataSize = 0;
    for (const Bytes& slot : slots_)
        dataSize += slot.size;
    out.resize(2 + fixed_.size() + dataSize + 2 * (count + 1) + 2 + mask_.size());
    const ByteWriter put(out);
    std::uint8_t* to = out.data();
    auto putWord = [&](std::size_t value) {
        put.u16(std::size_t(to - out.data()), std::uint16_t(value));
        to += 2;
    };
    auto putBytes = [&to](const std::uint8_t* from, std::size_t length) {
        if (length != 0)
            std::memcpy(to, from, length);
        to += length;
    };
    putWord(columns);
    putBytes(fixed_.data(), fixed_.size());
    std::vector<std::size_t>& offsets = offsets_;
    offsets.clear();
    for (const Bytes& slot : slots_) {
        offsets.push_back(std::size_t(to - out.data()));
        putBytes(slot.data, slot.size);
    }
    offsets.push_back(std::size_t(to - out.data()));
    // The slot table runs backwards from the slot count: the end of the data comes first.
    for (std::size_t i = offsets.size(); i-- > 0;)
        putWord(offsets[i]);
    putWord(count);
    putBytes(mask_.data(), mask_.size());
}

void RowRewriter::assembleJet3(std::vector<std::uint8_t>& out) {
    const std::size_t columns = table_.maxColumns;
    const std::size_t count = slots_.size();
    out.clear();
    out.push_back(std::uint8_t(columns));
    out.insert(out.end(), fixed_.begin(), fixed_.end());
    std::vector<std::size_t>& offsets = offsets_;
    offsets.clear();
    for (const Bytes& slot : slots_) {
        offsets.push_back(out.size());
        out.insert(out.end(), slot.data, slot.data + slot.size);
    }
    offsets.push_back(out.size());
    const std::size_t dataEnd = out.size();
    // One-byte offsets; the jump table names, for each 256 bytes passed, the first slot
    // whose offset lies beyond. Readers size the jump table from the row's length, and use
    // one entry fewer when the offsets end below the last 256-byte mark.
    const std::size_t tail = (count + 1) + 1 + mask_.size();
    std::size_t jumps = 0;
    while ((dataEnd + tail + jumps - 1) / 256 != jumps)
        ++jumps;
    const std::size_t used = dataEnd / 256 < jumps ? jumps - 1 : jumps;
    for (std::size_t i = offsets.size(); i-- > 0;)
        out.push_back(std::uint8_t(offsets[i] & 0xFF));
    std::vector<std::uint8_t> jumpTable(jumps, 0xFF);
    for (std::size_t j = 0; j < used; ++j) {
        std::size_t first = 0;
        while (first < offsets.size() && offsets[first] < 256 * (j + 1))
            ++first;
        jumpTable[j] = std::uint8_t(first);
    }
    // The first jump entry sits next to the slot count, the last next to the offsets.
    for (std::size_t j = jumps; j-- > 0;)
        out.push_back(jumpTable[j]);
    out.push_back(std::uint8_t(count));
    out.insert(out.end(), mask_.begin(), mask_.end());
}

} // namespace tw::access

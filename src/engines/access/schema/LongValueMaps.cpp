/*
 * Finds the two usage-map pointers a Jet 4 definition records for one column by stepping over
 * every section before them. These are the column entries and names, the 52-byte real index
 * blocks, the 28-byte logical index blocks and the logical index names. It then scans 10-byte
 * entries until it meets a 0xFFFF column number or the end of the bytes.
 */
#include "engines/access/schema/LongValueMaps.h"

#include "engines/access/file/ByteView.h"

namespace tw::access {

namespace {

constexpr std::size_t realIndexBlock = 52;
constexpr std::size_t logicalIndexBlock = 28;
constexpr std::size_t mapEntry = 10; // column number, owned map, free map
constexpr std::uint16_t endOfMaps = 0xFFFF;

std::size_t afterName(ByteView def, std::size_t at) {
    // Names here have a 16-bit length prefix, so a 4-byte name ends 6 bytes on.
    return at + 2 + std::size_t(def.u16(at));
}

} // namespace

std::optional<LongValueMaps> longValueMapsOf(const TableDefinition& table, const JetFormat& format,
                                             std::uint16_t column) {
    if (format.jet3)
        return std::nullopt; // Access 97 definitions keep no such maps
    const ByteView def(table.bytes.data(), table.bytes.size());
    const std::uint32_t real = def.u32(format.tdefRealIndexes);
    const std::uint32_t logical = def.u32(format.tdefLogicalIndexes);
    if (real > 1000u || logical > 1000u)
        throwCorrupt(QStringLiteral("a table definition claims too many indexes"));
    // The column count comes from the parsed column list, not from the definition's header.
    std::size_t at = format.tdefIndexEntries + std::size_t(real) * format.realIndexEntrySize +
                     table.columns.size() * format.columnEntrySize;
    for (std::size_t c = 0; c < table.columns.size(); ++c)
        at = afterName(def, at);
    at += std::size_t(real) * realIndexBlock + std::size_t(logical) * logicalIndexBlock;
    for (std::uint32_t i = 0; i < logical; ++i)
        at = afterName(def, at);
    while (at + 2 <= def.size() && def.u16(at) != endOfMaps) {
        if (at + mapEntry > def.size())
            throwCorrupt(QStringLiteral("a table definition ends inside its long-value maps"));
        // The first entry with the column number wins; its owned map pointer is at +2 and its free
        // map pointer at +6.
        if (def.u16(at) == column)
            return LongValueMaps{RowPosition::fromPointer(def.u32(at + 2)),
                                 RowPosition::fromPointer(def.u32(at + 6))};
        at += mapEntry;
    }
    return std::nullopt;
}

} // namespace tw::access

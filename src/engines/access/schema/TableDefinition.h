#pragma once

#include "engines/access/file/ByteView.h"
#include "engines/access/file/JetFormat.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace tw::access {

class PageFile;

// Access's own column type codes.
namespace ColumnType {
inline constexpr std::uint8_t Boolean = 0x01;
inline constexpr std::uint8_t Byte = 0x02;
inline constexpr std::uint8_t Int16 = 0x03;
inline constexpr std::uint8_t Int32 = 0x04;
inline constexpr std::uint8_t Currency = 0x05;
inline constexpr std::uint8_t Float = 0x06;
inline constexpr std::uint8_t Double = 0x07;
inline constexpr std::uint8_t DateTime = 0x08;
inline constexpr std::uint8_t Binary = 0x09;
inline constexpr std::uint8_t Text = 0x0A;
inline constexpr std::uint8_t Ole = 0x0B;
inline constexpr std::uint8_t Memo = 0x0C;
inline constexpr std::uint8_t Guid = 0x0F;
inline constexpr std::uint8_t Decimal = 0x10;
inline constexpr std::uint8_t Complex = 0x12;
inline constexpr std::uint8_t BigInt = 0x13;
inline constexpr std::uint8_t ExtendedDate = 0x14;
} // namespace ColumnType

struct ColumnDef {
    QString name;
    std::uint8_t type = 0;
    std::uint16_t number = 0;  // the column's bit in the null mask; never reused
    std::uint16_t varSlot = 0; // position among the variable-length columns
    std::uint16_t fixedOffset = 0;
    std::uint16_t length = 0;
    std::uint8_t flags = 0;
    std::uint8_t extraFlags = 0;
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
    std::uint32_t typeInfo = 0; // the four type-specific bytes (complex columns: the complex id)

    bool isFixed() const { return (flags & 0x01) != 0; }
    bool isCalculated() const { return (extraFlags & 0xC0) != 0; }
};

// One table's definition, from its chain of TDEF pages. Kept whole (all pages, in order)
// so that a writer can change it and lay it out again.
struct TableDefinition {
    std::uint32_t firstPage = 0;
    std::vector<std::uint32_t> pages; // the TDEF chain, first page first
    std::vector<std::uint8_t> bytes;  // the logical definition: page 1, then 8.. of each next
    std::uint32_t rowCount = 0;
    std::uint16_t maxColumns = 0;
    std::uint16_t variableSlots = 0; // ever used, deleted columns included
    std::uint32_t ownedPagesPointer = 0;
    std::uint32_t freePagesPointer = 0;
    std::vector<ColumnDef> columns; // in the order the table shows them

    static TableDefinition read(PageFile& file, const JetFormat& format, std::uint32_t page);
    // The definition from its bytes (as read from its chain, or as a writer changed them).
    static TableDefinition parse(std::vector<std::uint8_t> bytes, const JetFormat& format);

    const ColumnDef* column(const QString& name) const; // compared as Access does
};

} // namespace tw::access

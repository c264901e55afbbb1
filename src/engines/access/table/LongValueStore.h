#pragma once

#include "engines/access/schema/TableDefinition.h"
#include "engines/access/space/RowPosition.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tw::access {

class TableWriter;

// Stores memo and OLE values of new records as Access does: in the row when short, else on
// long-value pages of the table (one row, or a chain of rows for a value larger than a row),
// each page listed in its column's long-value maps.
class LongValueStore {
  public:
    // The most bytes a value keeps in its row.
    static constexpr std::size_t maxInline = 64;

    explicit LongValueStore(TableWriter& table) : table_(table) {}

    // Whether the value stays in the row, so that reference() needs no page.
    static bool staysInline(std::size_t bytes) { return bytes <= maxInline; }
    // The reference (and inline bytes) a row holds for `bytes` of `column`; with `place`
    // false, the pointer is left 0 and nothing is stored, to size and check the row first.
    void reference(const ColumnDef& column, std::span<const std::uint8_t> bytes, bool place,
                   std::vector<std::uint8_t>& out);

  private:
    struct ColumnPages {
        std::uint16_t column = 0;
        std::uint32_t page = 0; // the page rows go on next, 0 before the first
    };
    RowPosition storeRow(const ColumnDef& column, std::span<const std::uint8_t> row);
    std::uint32_t newPage(const ColumnDef& column);
    ColumnPages& pagesOf(const ColumnDef& column);

    TableWriter& table_;
    std::vector<ColumnPages> columns_;
    std::vector<std::uint8_t> chunk_;
};

} // namespace tw::access

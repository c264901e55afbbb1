#pragma once

#include "engines/access/file/ByteView.h"
#include "engines/access/file/JetFormat.h"
#include "engines/access/schema/TableDefinition.h"

#include <optional>
#include <vector>

namespace tw::data::access {

class PageFile;

// Where one record lives: its identity (the row that indexes point at) and, when Access
// moved the record to another page, the row that holds its bytes now.
struct RowLocation {
    RowPosition header;
    RowPosition data;
};

// The records of a table in physical order: its data pages in usage-map order, rows in slot
// order, deleted rows skipped and moved rows followed. Only positions are collected, so this
// is cheap; RowDecoder reads the values.
std::vector<RowLocation> locateRows(PageFile& file, const JetFormat& format,
                                    const TableDefinition& table);

// The row that holds a moved record now, from the pointer its own row keeps; none when that
// row was deleted since.
std::optional<RowPosition> followForward(PageFile& file, const JetFormat& format,
                                         RowPosition target, const TableDefinition& table);

// The same records one data page at a time, so that memory does not grow with the table: the
// table's pages are listed when the walk starts (pages added later are not visited), the rows
// of each page when the walk reaches it.
class RowWalker {
  public:
    RowWalker(PageFile& file, const JetFormat& format, const TableDefinition& table);
    bool next(RowLocation& location);

  private:
    PageFile& file_;
    const JetFormat& format_;
    const TableDefinition& table_;
    std::vector<std::uint32_t> pages_;
    std::size_t page_ = 0;
    std::vector<RowLocation> onPage_;
    std::size_t row_ = 0;
};

} // namespace tw::data::access

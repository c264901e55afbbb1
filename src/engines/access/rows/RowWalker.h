#pragma once

#include "engines/access/file/JetFormat.h"
#include "engines/access/rows/TableRows.h"
#include "engines/access/schema/TableDefinition.h"

#include <cstdint>
#include <vector>

namespace tw::access {

class PageFile;

// The records locateRows lists, one data page at a time, so that memory does not grow with the
// table: the table's pages are listed when the walk starts (pages added later are not visited), the
// rows of each page when the walk reaches it.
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

} // namespace tw::access

/*
 * Walks a table's rows without listing them all at once. next loads the rows of the next listed
 * page only when the current page's rows run out, passes over pages that give none, and returns
 * false after the last page.
 */
#include "engines/access/rows/RowWalker.h"

#include "engines/access/space/UsageMap.h"

namespace tw::access {

RowWalker::RowWalker(PageFile& file, const JetFormat& format, const TableDefinition& table)
    : file_(file), format_(format), table_(table),
      pages_(usageMapPages(file, format, RowPosition::fromPointer(table.ownedPagesPointer))) {}

bool RowWalker::next(RowLocation& location) {
    while (row_ >= onPage_.size()) {
        if (page_ >= pages_.size())
            return false;
        onPage_.clear();
        row_ = 0;
        locateRowsOnPage(file_, format_, table_, pages_[page_++], onPage_);
    }
    location = onPage_[row_++];
    return true;
}

} // namespace tw::access

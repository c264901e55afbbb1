#pragma once

#include "engines/access/file/ByteView.h"
#include "engines/access/file/JetFormat.h"
#include "engines/access/schema/TableDefinition.h"
#include "engines/access/space/RowPosition.h"

#include <optional>
#include <vector>

namespace tw::access {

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

// The records of one data page of the table, appended to `rows`; nothing when the page is not
// a live data page of this table.
void locateRowsOnPage(PageFile& file, const JetFormat& format, const TableDefinition& table,
                      std::uint32_t number, std::vector<RowLocation>& rows);

} // namespace tw::access

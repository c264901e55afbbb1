#pragma once

#include "ByteView.h"
#include "JetFormat.h"
#include "TableDefinition.h"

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

} // namespace tw::data::access

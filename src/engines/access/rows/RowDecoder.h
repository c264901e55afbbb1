#pragma once

#include "engines/access/file/ByteView.h"
#include "engines/access/file/JetFormat.h"
#include "engines/access/rows/RowSlotTable.h"
#include "engines/access/schema/TableDefinition.h"

#include <QVariant>
#include <optional>
#include <vector>

namespace tw::access {

class PageFile;

// The stored bytes of a plain variable-length value straight from a Jet 4 row, without taking
// the whole row apart (the split reads one column of every record); nullopt for Null. The same
// rules and errors as RowDecoder. The view does not hold the page: it lasts as long as `row`.
std::optional<ByteView> jet4VariableValue(ByteView row, const ColumnDef& column);

// Takes one stored row apart (column count, null mask, variable-slot offsets) and gives
// the value of any column. The row's own counts rule: a column the row is too old to have
// reads as Null. One decoder serves many rows, so its buffers are reused.
class RowDecoder {
  public:
    RowDecoder(PageFile& file, const JetFormat& format, const TableDefinition& table);

    void load(ByteView row);
    QVariant value(const ColumnDef& column) const;
    // The stored bytes of a column as a view into the loaded row; empty for Null.
    ByteView stored(const ColumnDef& column) const;

  private:
    bool maskBit(std::uint16_t number) const;
    ByteView storedBytes(const ColumnDef& column) const; // empty view + false mask = Null
    QVariant calculatedValue(const ColumnDef& column, ByteView bytes) const;
    QVariant decodeStored(const ColumnDef& column, ByteView bytes) const;

    PageFile& file_;
    const JetFormat& format_;
    const TableDefinition& table_;
    ByteView row_;
    RowSlotTable slots_;
};

} // namespace tw::access

#pragma once

#include "engines/access/file/ByteView.h"
#include "engines/access/schema/TableDefinition.h"

#include <QVariant>

namespace tw::access {

// The ADO type code callers see for an Access column type: the one place that maps them.
int adoTypeOf(const ColumnDef& column);

// The width in bytes of a fixed-size type, or 0 for types whose width the column states.
std::size_t fixedWidthOf(std::uint8_t type);

// Values of the scalar types from their stored bytes. Currency and decimal values come as
// exact decimal text; dates as QDateTime without a time zone (UTC, never shifted).
QVariant decodeScalar(const ColumnDef& column, ByteView bytes);

QDateTime dateFromAccessDays(double days);
QString decimalText(ByteView bytes, int scale);
QString currencyText(qint64 tenThousandths);
// A decimal as a calculated column stores it: 16-bit length, scale, sign, then the magnitude
// in 4- and 8-byte little-endian pieces.
QString calculatedDecimalText(ByteView bytes);

} // namespace tw::access

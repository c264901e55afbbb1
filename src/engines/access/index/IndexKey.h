#pragma once
// The key bytes of an index entry, made from a record's values exactly as Access makes them,
// so that a writer can put new entries into index pages. What cannot be made exactly is
// refused with its reason: a wrong key would leave an index that Access reads as damaged, or
// worse, one that quietly misses records.
#include "engines/access/file/JetFormat.h"
#include "engines/access/schema/TableDefinition.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

namespace tw::access {

struct IndexKeyColumn {
    ColumnDef column;
    bool ascending = true;
};

struct IndexKey {
    std::vector<std::uint8_t> bytes; // without the row pointer that follows it in a page
    QString refusal;                 // empty when `bytes` hold the key

    bool encoded() const { return refusal.isEmpty(); }
};

// `values` holds one value per column, as RowDecoder::value gives it (a Null QVariant for
// Null), but for a Date/Time: its stored number of days as a double, since the QDateTime the
// decoder gives keeps only whole milliseconds and Access keys every bit of the double.
IndexKey encodeIndexKey(const JetFormat& format, const std::vector<IndexKeyColumn>& columns,
                        const std::vector<QVariant>& values);

} // namespace tw::access

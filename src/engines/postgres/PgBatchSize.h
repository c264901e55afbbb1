#pragma once

#include <QtGlobal>
#include <algorithm>

namespace tw::pg {

// How many rows the program fetches at a time when it cuts the values itself: a small first
// batch to learn the values' size, then about `batchBytes` of data a batch, so that memory
// follows the batch and not the table, however long the values are.
inline constexpr qint64 firstBatchRows = 1000;

inline qint64 nextBatchRows(qint64 rows, qint64 bytesOfLastBatch) {
    constexpr qint64 batchBytes = 32 << 20;
    constexpr qint64 mostBatchRows = 50000;
    return std::clamp<qint64>(rows * batchBytes / std::max<qint64>(bytesOfLastBatch, 1), 1,
                              mostBatchRows);
}

} // namespace tw::pg

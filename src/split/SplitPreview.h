#pragma once

#include "engine/OpenRequest.h"
#include "split/SplitPlan.h"

namespace tw::split {

// What a run would do, found without changing anything: the columns it would drop and add,
// and the pieces of the records.
struct SplitPreview {
    ColumnPlan columns; // empty with the pieces as rows
    // With the pieces as rows: the new table, its columns in order, and the rows it would get.
    QString rowsTable;
    QStringList rowsColumns;
    qint64 rows = 0;
    PieceCounts counts;
    std::optional<QString> refusal; // why the run itself would refuse, when it would
};

// Throws EngineError when the database cannot be read, SplitRefused when the run would refuse.
SplitPreview previewSplit(const engine::DatabaseAddress& location, const QString& table,
                          const QString& field, const SplitChoices& choices,
                          std::size_t sampleCount);

} // namespace tw::split

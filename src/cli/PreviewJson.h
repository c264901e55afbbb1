#pragma once

#include "split/SplitPreview.h"

#include <QByteArray>
#include <optional>

namespace tw::cli {

// The dry run's plan as one JSON document for scripts: the columns to drop, add and keep, the
// records by their number of pieces, the records whose quotes cannot be read, the first records
// with their pieces, and why the run would refuse (null when it would not).
QByteArray previewJson(const split::SplitPreview& preview);

// The same document for a run refused before any plan could be made.
QByteArray refusalJson(const QString& refusal);

} // namespace tw::cli

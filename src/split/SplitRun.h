#pragma once

#include "engine/OpenRequest.h"
#include "engine/TableCatalogue.h"
#include "split/SplitChoices.h"
#include "split/SplitView.h"

#include <QStringList>

namespace tw::core {
class ErrorReporter;
class UserMessages;
} // namespace tw::core

namespace tw::split {

inline constexpr auto finishProcedurePath = "in Quillbay11/7/2013.Form4.PushButton4_Click ";

// One split: the field named in `fieldList` (between back-quotes) of `table` (as the tables
// schema lists it), cut at the chosen separator into new text columns named after the label.
struct SplitRequest {
    QString procedurePath = QLatin1String(finishProcedurePath); // for the error report
    engine::DatabaseAddress location;
    QString table;
    QString fieldList;
    SplitChoices choices;
};

// What a run did, for callers that print it (the command-line tool) or show the table.
struct SplitOutcome {
    bool finished = false;  // every record written and committed
    bool committed = false; // the split is in the database, whatever failed after the commit
    bool cancelled = false; // the program is closing: everything was rolled back
    QStringList dropped;
    QStringList added;
    QStringList leftover; // label columns of higher numbers from an earlier run, left as they were
    qint64 records = 0;
    qint64 recordsWritten = 0; // records that had at least one piece
    engine::TableRef table;    // the table as the engine names it
    // With the pieces as rows: the new table, its columns and the rows written.
    QString rowsTable;
    QStringList rowsColumns;
    qint64 rowsWritten = 0;
    // Why the split, done, cannot be undone (the engine keeps no undo, or keeping it failed);
    // empty when it can.
    QString undoProblem;
};

// Splits in one transaction, showing its progress on `view`. Failing steps are reported with
// their numbers through `reporter`; choices that cannot work through `messages`, before
// anything changes. When it does not finish, the table is as it was. Never throws.
SplitOutcome runSplit(const SplitRequest& request, SplitView& view, core::ErrorReporter& reporter,
                      core::UserMessages& messages);

} // namespace tw::split

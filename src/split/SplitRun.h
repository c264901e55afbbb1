#pragma once

#include "SplitPage.h"
#include "data/ConnectionString.h"

#include <QStringList>

namespace tw::core {
class ErrorReporter;
class UserMessages;
} // namespace tw::core

namespace tw::split {

inline constexpr auto finishProcedurePath = "in Quillbay11/7/2013.Form4.PushButton4_Click ";

// What a run did, for callers that print it (the command-line tool); the wizard shows the
// table instead.
struct SplitOutcome {
    bool finished = false; // every record written and committed
    bool stopped = false;  // the program is closing: what was written is committed
    QStringList dropped;
    QStringList added;
    qint64 records = 0;
    qint64 recordsWritten = 0; // records that had at least one piece
};

// "Finish" on the split options page: splits the field named in `fieldList` (between
// back-quotes) of `selectedTable` at the page's separator into new text columns named after
// the page's label, in one transaction, then shows the table in the page's grid and turns the
// button into "Exit". A click on "Exit" ends the program instead. Failing steps are reported
// with their numbers through `reporter`; choices that cannot work through `messages`, before
// anything changes. Never throws.
SplitOutcome runSplit(SplitPage& page, const QString& selectedTable, const QString& fieldList,
                      const data::DatabaseLocation& location, core::ErrorReporter& reporter,
                      core::UserMessages& messages);

} // namespace tw::split

#pragma once

#include "engine/CutRule.h"
#include "engine/PieceCount.h"
#include "engine/RowReading.h"

#include <QString>
#include <QStringList>
#include <string_view>
#include <vector>

namespace tw::engine {

// Writes the new columns of one record by its identity. Value c goes into column c; columns
// beyond the values given are written as Null: the run writes only into columns it has just
// added. The views need only last for the call.
class RowWriter {
  public:
    virtual ~RowWriter() = default;
    virtual void writeUtf8(const RowKey& key, const std::vector<std::string_view>& values) = 0;
};

// Why a split fails when record `position` (from 1) gives more pieces than were counted.
QString tooManyPieces(qint64 position);

// The whole change a split makes to one table, handed to the engine in one call. A record whose
// value gives more pieces than `add` has columns (it changed after the counting) fails the
// split with an EngineError that names the record.
struct SplitWork {
    QString field;    // whose text is cut
    QStringList drop; // columns left by an earlier run, dropped first
    QStringList add;  // the new text columns: piece k goes into add[k]
    PieceCutter cut;
    // What `cut` does, said as a rule: engines that cut their own way (on a server, in stored
    // text) follow it, and do so only for a plain rule.
    CutRule rule;
    // What the counting pass found under the same lock (-1: not known): the records, and those
    // of them that give at least one piece. An engine may take the second as the records
    // written when it can tell that nothing but the split writes the new columns.
    qint64 countedRecords = -1;
    qint64 countedWithPieces = -1;
};

// The last record written, as far as the progress display needs it: its identity and its
// field's text (UTF-8), valid for the call it is passed to.
struct WrittenRecord {
    RowKey key;
    std::string_view value;
};

// What an engine tells the split while it applies it.
class SplitProgress {
  public:
    virtual ~SplitProgress() = default;
    // Before each column is dropped or added.
    virtual void columnChanging(bool drop, const QString& column) = 0;
    // After each record, in the table's order. Must be cheap: nothing is shown here.
    virtual void recordDone(qint64 records) = 0;
    // Between statements or batches: the window may catch up and show `last` (null when no
    // record has been written yet). False stops the split; the caller then rolls it back.
    virtual bool pause(const WrittenRecord* last) = 0;
};

struct SplitApplied {
    qint64 records = 0;        // records passed
    qint64 recordsWritten = 0; // those that had at least one piece
    bool stopped = false;      // pause() said false
};

// How the progress display names a record: the column(s) whose values RowKey holds, in its
// order, and whether they form a pseudo column shown bare (SQLite's rowid, PostgreSQL's ctid)
// rather than quoted as the engine quotes a column's name.
struct RecordIdentity {
    QStringList names;
    bool pseudoColumn = false;
};

// The write lock on one table, from Backend::beginWrite until commit() or the end of the
// session: a session ended without commit() is rolled back, the dropped and added columns
// with the rest, since a run that fails tells the person that nothing was changed.
class WriteSession {
  public:
    virtual ~WriteSession() = default;
    virtual RecordIdentity recordIdentity() const = 0;

    virtual void addTextColumn(const QString& column) = 0;
    virtual void dropColumn(const QString& column) = 0;
    // The whole split: the columns to drop are dropped and the new ones added (changeColumns
    // does that column by column), then every record gets its pieces, each engine its own
    // fastest way.
    virtual SplitApplied applySplit(const SplitWork& work, SplitProgress& progress) = 0;

    virtual void commit() = 0;
    virtual void rollback() = 0;

  protected:
    // Drops each column of `work.drop`, then adds each of `work.add`, in order, telling
    // `progress`. Every column is dropped before any is added: the order in which the server
    // engine changes them in its two statements, so the progress reads alike on every engine.
    void changeColumns(const SplitWork& work, SplitProgress& progress);
};

} // namespace tw::engine

#pragma once

#include "engine/WriteSession.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace tw::engine {

// The last split of a table, as an engine keeps it so that the split can be taken back: the
// columns it added, the columns it dropped (with their values), when, and whether it was
// committed (a split that never committed, or whose keeping was cut short, cannot be undone).
struct UndoEntry {
    enum class State { Pending, Complete, Undone };
    QString table;
    State state = State::Pending;
    QDateTime when;
    QStringList added;
    QStringList dropped;
    qint64 records = 0;
};

// An engine that keeps its splits for undo derives its WriteSession from this too.
class SplitUndoKeeping {
  public:
    virtual ~SplitUndoKeeping() = default;
    // Before any change of `work`: keeps the table's columns and the values of the columns
    // the split drops, marked as not yet committed. Throws EngineError when it cannot.
    virtual void keepForUndo(const SplitWork& work, qint64 records) = 0;
    // After the commit: the kept split is complete and can be undone.
    virtual void undoCommitted() = 0;
};

// What undo does, for an engine that offers it (derived by its Backend).
class SplitUndoing {
  public:
    virtual ~SplitUndoing() = default;
    virtual std::vector<UndoEntry> undoEntries() = 0;
    // Why the last split of `table` cannot be undone now (none kept, not committed, undone
    // already, the table changed since), found without changing anything; nullopt when it can.
    virtual std::optional<UndoEntry> undoEntry(const TableRef& table) = 0;
    virtual std::optional<QString> undoObstacle(const TableRef& table) = 0;
    // Restores the table as it was before its last split, in one transaction, after checking
    // again what undoObstacle checks. `keepGoing` is asked now and then; false rolls it back
    // and returns false. Throws EngineError (NotSplittable for a refusal).
    virtual bool undoSplit(const TableRef& table, const std::function<bool()>& keepGoing) = 0;
    // Forgets the kept split of `table`; false when there was none.
    virtual bool forgetUndo(const TableRef& table) = 0;
};

QString undoStateText(UndoEntry::State state);
// The entry a split about to run keeps first, under the table's listed name: not committed yet.
UndoEntry pendingUndoEntry(const QString& table, const SplitWork& work, qint64 records);
// The state as an engine stores it ("pending", "complete", "undone"), and back: nullopt for a
// word no engine writes.
QString undoStateWord(UndoEntry::State state);
std::optional<UndoEntry::State> undoStateFromWord(const QString& word);

} // namespace tw::engine

/*
 * Turns an undo entry's state into display text, into the word an engine stores and back, and
 * builds the entry a split keeps before it changes anything.
 */
#include "engine/SplitUndo.h"

namespace tw::engine {

QString undoStateText(UndoEntry::State state) {
    switch (state) {
    case UndoEntry::State::Pending:
        return QStringLiteral("not committed");
    case UndoEntry::State::Complete:
        return QStringLiteral("can be undone");
    case UndoEntry::State::Undone:
        return QStringLiteral("undone");
    }
    // A value outside the three named states gives the empty text.
    return {};
}

UndoEntry pendingUndoEntry(const QString& table, const SplitWork& work, qint64 records) {
    // Stamped with the current UTC time; the added and dropped columns are taken from the work as
    // given.
    return {table,  UndoEntry::State::Pending, QDateTime::currentDateTimeUtc(), work.add, work.drop,
            records};
}

QString undoStateWord(UndoEntry::State state) {
    switch (state) {
    case UndoEntry::State::Pending:
        return QStringLiteral("pending");
    case UndoEntry::State::Complete:
        return QStringLiteral("complete");
    case UndoEntry::State::Undone:
        return QStringLiteral("undone");
    }
    return {};
}

std::optional<UndoEntry::State> undoStateFromWord(const QString& word) {
    // Compares the word with each state's word in turn, case-sensitively: "Pending" gives nullopt.
    for (const auto state :
         {UndoEntry::State::Pending, UndoEntry::State::Complete, UndoEntry::State::Undone})
        if (undoStateWord(state) == word)
            return state;
    return std::nullopt;
}

} // namespace tw::engine

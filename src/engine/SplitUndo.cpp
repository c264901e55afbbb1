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
    return {};
}

} // namespace tw::engine

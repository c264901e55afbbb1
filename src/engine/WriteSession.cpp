/*
 * Holds the column step that engines' split sessions share, and the message for a record that
 * gives more pieces than were counted.
 */
#include "engine/WriteSession.h"

namespace tw::engine {

void WriteSession::changeColumns(const SplitWork& work, SplitProgress& progress) {
    for (const QString& column : work.drop) {
        progress.columnChanging(true, column);
        dropColumn(column);
    }
    for (const QString& column : work.add) {
        progress.columnChanging(false, column);
        addTextColumn(column);
    }
}

// position is the record's place, from 1, in the table's order.
QString tooManyPieces(qint64 position) {
    return QStringLiteral("Record %1 now gives more pieces than there are new columns: its value "
                          "changed after the pieces were counted. Nothing was changed.")
        .arg(position);
}

} // namespace tw::engine

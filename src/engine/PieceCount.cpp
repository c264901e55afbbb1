/*
 * Supplies the two messages for a value whose quotes cannot be read: the tally's plain refusal,
 * and the split's refusal naming the record.
 */
#include "engine/PieceCount.h"

namespace tw::engine {

QString unreadableQuotes() {
    return QStringLiteral("The value's quotes cannot be read: a quote is not closed, or text "
                          "follows a closing quote.");
}

QString uncutReasonOf(const QString& record) {
    return QStringLiteral("The quotes in the value of %1 cannot be read: a quote is not closed, "
                          "or text follows a closing quote. Nothing was changed.")
        .arg(record);
}

} // namespace tw::engine

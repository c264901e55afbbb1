/*
 * Builds the refusals for writing pieces as rows of a new table: for an engine that cannot create
 * tables, for a name that two of the new columns would share, and for a table name already in use.
 */
#include "engine/RowsTable.h"

namespace tw::engine {

QString noRowsTables() {
    return QStringLiteral("This database's engine cannot create tables yet, so the pieces "
                          "cannot be written as rows here. Nothing was changed.");
}

// The name filled in may be the label or a key column's name, whichever meets the other.
QString rowsTableNameClash(const QString& name) {
    return QStringLiteral("The new table would have two columns named \"%1\": the pieces' "
                          "column takes the label's name, beside Position and the record's key "
                          "columns. Please choose another label. Nothing was changed.")
        .arg(name);
}

QString rowsTableTaken(const QString& name) {
    return QStringLiteral("The database already has a table or other object named \"%1\"; the "
                          "pieces go into a new table only. Nothing was changed.")
        .arg(name);
}

} // namespace tw::engine

#pragma once

#include "engine/RowReading.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace tw::split {

// What the progress bar shows for the last record written: the one UPDATE that writes its
// pieces by its identity, values filled in, as the engine would quote the names. It is made
// here from what the engine reports, so an engine without SQL need not make up statements.
struct RecordStatement {
    QString quotedTable;
    QStringList quotedColumns;
    QStringList identityNames; // quoted, or bare for a pseudo column such as SQLite's rowid
    engine::RowKey key;
    std::vector<std::string> pieces; // UTF-8; columns beyond them are written as Null

    QString text() const;
};

// A value as it reads in a statement: text in single quotes with quotes doubled, Null as Null,
// numbers and dates in their text form.
QString shownInStatement(const QVariant& value);

} // namespace tw::split

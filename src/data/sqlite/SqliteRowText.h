#pragma once

// Text helpers shared by the SQLite backend's record reading and writing.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace tw::data {

// Appends the text form of `value` (see valueText) as UTF-8; a Null appends nothing.
void appendValueText(sqlite3_value* value, std::string& out);

// A value as it reads in a statement: text in single quotes with quotes doubled, Null as Null.
QString shownInStatement(const QVariant& value);

// "UPDATE table SET c1='a', c2=Null WHERE where", the first `given` columns taking `values`.
QString describeUpdate(const QString& quotedTable, const QStringList& quotedColumns,
                       const std::vector<std::string>& values, int given, const QString& where);

} // namespace tw::data

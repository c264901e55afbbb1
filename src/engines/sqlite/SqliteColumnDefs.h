#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tw::sqlite {

// The items between the outer parentheses of a CREATE TABLE statement as SQLite keeps it (column
// definitions and table constraints), each as written, without the commas between them; nullopt
// for text that is not of that shape. Quotes ('', "", ``, []) and comments are read as SQLite
// reads them, so that a comma or a parenthesis inside one does not end an item.
std::optional<QStringList> createTableItems(const QString& sql);

// The column name an item defines (unquoted), or an empty string for a table constraint.
QString definedColumn(const QString& item);

} // namespace tw::sqlite

#pragma once

#include "engines/access/AccessDatabase.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tw::access {

// The property list (LvProp) without the block of `column`, compared as Access compares
// names; the same bytes when it has no such block.
QByteArray withoutColumnBlock(const QByteArray& list, const QString& column,
                              const JetFormat& format);

// The table's stored property list; nullopt when it has none.
std::optional<QByteArray> propertyList(AccessDatabase& db, const QString& table);

// Stores a new property list for the table where the old one is stored: in the catalogue row,
// on its one long-value row, or on its chain of them. A longer list needs room there, else it
// is refused (EngineError, NotSupported).
void replacePropertyList(AccessDatabase& db, const QString& table, const QByteArray& list);

// Removes the properties of `column` (Required, ValidationRule, Format, DefaultValue, ...) from
// `table`'s property list in the catalogue of a database opened for writing, as Access's own
// DROP COLUMN does: a column added later under the same name must not take over its rules.
// The list only shrinks, so it always fits where it is stored.
void removeColumnProperties(AccessDatabase& db, const QString& table, const QString& column);

} // namespace tw::access

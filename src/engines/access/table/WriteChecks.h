#pragma once

#include "engines/access/AccessDatabase.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string_view>

namespace tw::access {

// What the writer refuses before it changes anything. A dry run asks the same questions
// (AccessBackend::splitObstacle, pieceCheck) and so refuses with the same words as the run.

// The longest text a Text field holds, in UTF-16 units.
inline constexpr std::size_t maxTextUnits = 255;

// Why Access would not take `name` as a field name; nullopt when it would.
std::optional<QString> fieldNameObstacle(const QString& name);

// The database's own tables (its catalogue and the rest the catalogue marks as system
// tables), which Access does not let anyone change.
std::optional<QString> systemTableObstacle(const std::vector<CatalogueObject>& objects,
                                           const QString& table);

// Why `column` of `table` cannot be dropped: missing, in an index or a relationship, or
// holding data outside the row (memo, OLE, attachment, multi-value).
std::optional<QString> dropObstacle(const std::shared_ptr<AccessDatabase>& db,
                                    const TableDefinition& table, const QString& tableName,
                                    const QString& column);

// Whether `adding` more columns fit the table: Access counts every column the table has ever
// had, deleted ones included, up to 255.
std::optional<QString> columnCountObstacle(const TableDefinition& table, const QString& tableName,
                                           qsizetype adding);

// Why a piece (UTF-8) cannot be stored in a new Text(255) column of a file of this format.
std::optional<QString> pieceObstacle(const JetFormat& format, std::string_view piece);

// Every page that the file's structures name (definition chains, usage maps, index roots and
// their maps, long-value maps) must lie inside the file: new pages are appended at its end, and
// one there that a structure already names would belong to two owners. Throws Corrupt.
void checkPagesInsideFile(AccessDatabase& db);

} // namespace tw::access

#pragma once

#include "engine/TableCatalogue.h"
#include "engines/access/file/ByteView.h"
#include "engines/access/space/RowPosition.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace tw::access {

class PageFile;
struct JetFormat;
struct TableDefinition;

// One row of MSysObjects, the catalogue every Jet and ACE file keeps in the table whose
// definition is on page 2.
struct CatalogueObject {
    std::int32_t id = 0;
    std::int32_t parentId = 0;
    QString name;
    int type = 0;
    std::uint32_t flags = 0;
    RowPosition row; // where its catalogue row is, for the rarely needed long columns

    std::uint32_t definitionPage() const { return static_cast<std::uint32_t>(id) & 0x00FFFFFFu; }
};

namespace ObjectType {
inline constexpr int LocalTable = 1;
inline constexpr int Container = 3;
inline constexpr int OdbcLinkedTable = 4;
inline constexpr int Query = 5;
inline constexpr int LinkedTable = 6;
} // namespace ObjectType

inline constexpr std::uint32_t catalogueDefinitionPage = 2;

std::vector<CatalogueObject> readCatalogue(PageFile& file, const JetFormat& format,
                                           const TableDefinition& catalogue);
// The stored property list (LvProp) of one object; empty when it has none.
QByteArray readObjectProperties(PageFile& file, const JetFormat& format,
                                const TableDefinition& catalogue, const CatalogueObject& object);

// The table-like objects as the tables schema lists them, ordered by type, then name:
// "TABLE", "SYSTEM TABLE", "LINK" (linked Access tables), "PASS-THROUGH" (ODBC links) and
// "VIEW" (select queries; action, crosstab, union and hidden queries are not listed).
std::vector<engine::TableEntry> tableEntries(const std::vector<CatalogueObject>& objects);

// The schema type of one catalogue object, or an empty text when it is not listed.
QString tableTypeOf(const CatalogueObject& object, std::int32_t tablesContainer);
std::int32_t tablesContainerId(const std::vector<CatalogueObject>& objects);

} // namespace tw::access

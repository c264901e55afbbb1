/*
 * Reads the rows of the catalogue table into CatalogueObject values and sorts the table-like ones
 * into the entries the tables schema lists. readCatalogue finds the five columns it needs by name
 * once. It then decodes every located row with a single RowDecoder and keeps each row's position,
 * so readObjectProperties can later reload just that row for its LvProp column. tableEntries finds
 * the id of the Tables container, asks tableTypeOf for each object's type, drops the objects that
 * get an empty type, and orders the rest by type and then by name.
 */
#include "engines/access/schema/SystemCatalogue.h"

#include "engines/access/file/PageFile.h"
#include "engines/access/rows/RowDecoder.h"
#include "engines/access/rows/TableRows.h"
#include "engines/access/schema/TableDefinition.h"
#include "engines/access/space/DataPage.h"

#include <algorithm>

namespace tw::access {

namespace {

constexpr std::uint32_t systemFlags = 0x80000002u;
constexpr std::uint32_t queryKindMask = 0xF0u;
constexpr std::uint32_t hiddenQueryFlags = 0x3u;

// Matches names without regard to case and returns the first match. If no column matches, the
// catalogue is reported as corrupt through throwCorrupt, so readCatalogue stops before it decodes
// any row.
const ColumnDef& requireColumn(const TableDefinition& table, const QString& name) {
    for (const ColumnDef& column : table.columns)
        if (column.name.compare(name, Qt::CaseInsensitive) == 0)
            return column;
    throwCorrupt(QStringLiteral("the catalogue has no column '%1'").arg(name));
}

// A name that begins with '~', or with "MSys" in any case, is not a plain table name. For example,
// "msysACEs" and "~TMPCLP1" both fail this test.
bool isPlainTableName(const QString& name) {
    return !name.startsWith(QLatin1Char('~')) &&
           !name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive);
}

} // namespace

std::vector<CatalogueObject> readCatalogue(PageFile& file, const JetFormat& format,
                                           const TableDefinition& table) {
    // The columns are found once, before the loop, so each row is only decoded by position.
    const ColumnDef& id = requireColumn(table, QStringLiteral("Id"));
    const ColumnDef& parentId = requireColumn(table, QStringLiteral("ParentId"));
    const ColumnDef& name = requireColumn(table, QStringLiteral("Name"));
    const ColumnDef& type = requireColumn(table, QStringLiteral("Type"));
    const ColumnDef& flags = requireColumn(table, QStringLiteral("Flags"));

    std::vector<CatalogueObject> objects;
    // One decoder serves every row; each call to load replaces the row it reads from.
    RowDecoder decoder(file, format, table);
    for (const RowLocation& location : locateRows(file, format, table)) {
        decoder.load(rowAt(file, format, location.data));
        CatalogueObject object;
        object.id = decoder.value(id).toInt();
        object.parentId = decoder.value(parentId).toInt();
        object.name = decoder.value(name).toString();
        object.type = decoder.value(type).toInt();
        // The flags arrive as a signed int and are cast back to their bits. For example,
        // -2147483646 becomes 0x80000002.
        object.flags = static_cast<std::uint32_t>(decoder.value(flags).toInt());
        object.row = location.data;
        objects.push_back(std::move(object));
    }
    return objects;
}

QByteArray readObjectProperties(PageFile& file, const JetFormat& format,
                                const TableDefinition& catalogue, const CatalogueObject& object) {
    // A new decoder reloads the whole catalogue row at object.row, and only the LvProp column is
    // kept from it.
    RowDecoder decoder(file, format, catalogue);
    decoder.load(rowAt(file, format, object.row));
    return decoder.value(requireColumn(catalogue, QStringLiteral("LvProp"))).toByteArray();
}

// The comparison with "Tables" is case-sensitive, and only Container objects count. The result is
// -1 when no such container exists.
std::int32_t tablesContainerId(const std::vector<CatalogueObject>& objects) {
    for (const CatalogueObject& object : objects)
        if (object.type == ObjectType::Container && object.name == QLatin1String("Tables"))
            return object.id;
    return -1;
}

QString tableTypeOf(const CatalogueObject& object, std::int32_t tablesContainer) {
    switch (object.type) {
    // A local table is "TABLE" only when no bit of systemFlags is set, its parent is the Tables
    // container and its name passes isPlainTableName. Any other local table, for example one whose
    // flags include bit 0x2, is "SYSTEM TABLE".
    case ObjectType::LocalTable:
        if ((object.flags & systemFlags) == 0 && object.parentId == tablesContainer &&
            isPlainTableName(object.name))
            return QStringLiteral("TABLE");
        return QStringLiteral("SYSTEM TABLE");
    case ObjectType::LinkedTable:
        return QStringLiteral("LINK");
    case ObjectType::OdbcLinkedTable:
        return QStringLiteral("PASS-THROUGH");
    case ObjectType::Query:
        // A query is listed only when no bit of queryKindMask or hiddenQueryFlags is set and its
        // name does not begin with '~'. For example, flags 0x30 or 0x01 give an empty type, and
        // the query is left out.
        if ((object.flags & queryKindMask) == 0 && (object.flags & hiddenQueryFlags) == 0 &&
            !object.name.startsWith(QLatin1Char('~')))
            return QStringLiteral("VIEW");
        return {};
    default:
        return {};
    }
}

std::vector<engine::TableEntry> tableEntries(const std::vector<CatalogueObject>& objects) {
    const std::int32_t container = tablesContainerId(objects);
    std::vector<engine::TableEntry> entries;
    for (const CatalogueObject& object : objects) {
        QString type = tableTypeOf(object, container);
        if (!type.isEmpty())
            entries.push_back({std::move(type), object.name});
    }
    // Types are compared as plain text, which gives the order "LINK", "PASS-THROUGH", "SYSTEM
    // TABLE", "TABLE", "VIEW". Names are then compared without case, and the stable sort keeps
    // catalogue order for names that differ only in case.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const engine::TableEntry& a, const engine::TableEntry& b) {
                         if (a.type != b.type)
                             return a.type < b.type;
                         return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
                     });
    return entries;
}

} // namespace tw::access

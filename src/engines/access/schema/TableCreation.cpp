/*
 * Checks a requested table against Access's limits and against the names already in the catalogue,
 * then builds the empty table in the file. newTableObstacle runs the checks in a fixed order and
 * returns the first refusal. createTable calls it before it writes anything. createTable then
 * prepares the catalogue entry and allocates pages in turn: the definition page (whose number must
 * equal the new id), one page holding every empty usage map, and one empty root page for each
 * index. It lays out the definition from these places, writes it, and finally adds the catalogue
 * row and the object to db.
 */
#include "engines/access/schema/TableCreation.h"

#include "engine/EngineError.h"
#include "engines/access/AccessDatabase.h"
#include "engines/access/index/IndexPage.h"
#include "engines/access/schema/CatalogueEntry.h"
#include "engines/access/schema/DefinitionEditor.h"
#include "engines/access/schema/TableLayout.h"
#include "engines/access/space/DataPageEditor.h"
#include "engines/access/space/UsageMapEditor.h"
#include "engines/access/table/TableWriter.h"
#include "engines/access/table/WriteChecks.h"

#include <QSet>
#include <algorithm>

namespace tw::access {

namespace {

// Lengths are counted in QString characters; a Text length is a number of characters, which the
// layout stores as twice as many bytes.
constexpr qsizetype maxNameLength = 64;
constexpr std::size_t maxFields = 255;
constexpr qsizetype maxKeyFields = 10;
constexpr int maxTextLength = 255;
// An empty inline map: kind, first page, then a bitmap of 512 pages.
constexpr std::size_t inlineMapBytes = 69;

// Characters below 0x20, the character 0x7F and the five punctuation marks are refused anywhere in
// a name. A leading space is tested separately by the caller.
bool forbiddenInName(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('.') ||
           c == QLatin1Char('!') || c == QLatin1Char('`') || c == QLatin1Char('[') ||
           c == QLatin1Char(']');
}

} // namespace

std::optional<QString> tableNameObstacle(const QString& name) {
    if (name.isEmpty() || name.size() > maxNameLength)
        return QStringLiteral("'%1' is not a table name Access accepts: a name has 1 to %2 "
                              "characters.")
            .arg(name)
            .arg(maxNameLength);
    // An empty name never reaches this line, so front() always has a character to return.
    if (name.front() == QLatin1Char(' ') || std::any_of(name.begin(), name.end(), forbiddenInName))
        return QStringLiteral("The table name '%1' begins with a space or contains a character "
                              "Access does not allow in names (. ! ` [ ] or a control "
                              "character).")
            .arg(name);
    // Readers take such names for Access's own or temporary objects and hide the table.
    if (name.startsWith(QLatin1Char('~')) ||
        name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive))
        return QStringLiteral("The table name '%1' is kept for Access's own objects.").arg(name);
    return std::nullopt;
}

// An object blocks the name when it sits under the Tables container or has any table, query or
// link type. The comparison ignores case, and the message shows the stored spelling: asking for
// "orders" when "Orders" exists reports 'Orders'.
std::optional<QString> tableNameInUse(const AccessDatabase& db, const QString& name) {
    const std::int32_t container = tablesContainerId(db.objects());
    for (const CatalogueObject& object : db.objects()) {
        const bool tableLike =
            object.parentId == container || object.type == ObjectType::LocalTable ||
            object.type == ObjectType::Query || object.type == ObjectType::LinkedTable ||
            object.type == ObjectType::OdbcLinkedTable;
        if (tableLike && object.name.compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("The database already has a table or query named '%1'.")
                .arg(object.name);
    }
    return std::nullopt;
}

namespace {

// Checks, in order: the field count (1 to 255), then for each field its name, duplicates by
// case-folded name, and the Text length (1 to 255). For example, fields "ID" and "id" stop at the
// second one as a duplicate.
std::optional<QString> fieldsObstacle(const NewTable& table) {
    if (table.fields.empty() || table.fields.size() > maxFields)
        return QStringLiteral("A table has 1 to %1 fields; '%2' would have %3.")
            .arg(maxFields)
            .arg(table.name)
            .arg(table.fields.size());
    QSet<QString> seen;
    for (const NewField& field : table.fields) {
        if (const std::optional<QString> obstacle = fieldNameObstacle(field.name))
            return obstacle;
        if (seen.contains(field.name.toCaseFolded()))
            return QStringLiteral("The table '%1' would have two fields named '%2'.")
                .arg(table.name, field.name);
        seen.insert(field.name.toCaseFolded());
        if (field.kind == NewFieldKind::Text &&
            (field.textLength < 1 || field.textLength > maxTextLength))
            return QStringLiteral("The Text field '%1' would hold %2 characters; Access allows "
                                  "1 to %3.")
                .arg(field.name)
                .arg(field.textLength)
                .arg(maxTextLength);
    }
    return std::nullopt;
}

const NewField* fieldNamed(const NewTable& table, const QString& name) {
    for (const NewField& field : table.fields)
        if (field.name.compare(name, Qt::CaseInsensitive) == 0)
            return &field;
    return nullptr;
}

// The key size is checked before any name, so a key of 11 fields is refused even if some of its
// names are wrong. Key names are matched without case, so the key ["ID", "id"] is refused as
// naming 'id' twice.
std::optional<QString> keyObstacle(const NewTable& table) {
    if (table.primaryKey.size() > maxKeyFields)
        return QStringLiteral("A primary key has at most %1 fields.").arg(maxKeyFields);
    QSet<QString> seen;
    for (const QString& name : table.primaryKey) {
        const NewField* field = fieldNamed(table, name);
        if (!field)
            return QStringLiteral("The primary key names '%1', which is not a field of '%2'.")
                .arg(name, table.name);
        if (seen.contains(name.toCaseFolded()))
            return QStringLiteral("The primary key names '%1' twice.").arg(name);
        seen.insert(name.toCaseFolded());
        // Memo fields cannot be keyed, and a Yes/No key could hold one record of each.
        if (field->kind == NewFieldKind::Memo || field->kind == NewFieldKind::YesNo)
            return QStringLiteral("The field '%1' cannot be part of a primary key: Memo and "
                                  "Yes/No fields are not keyed.")
                .arg(field->name);
    }
    return std::nullopt;
}

// Each index takes its field's name, so "PrimaryKey" is refused: that is the name the layout gives
// the primary key's index. Duplicates are found by case-folded name, as for fields.
std::optional<QString> indexedFieldsObstacle(const NewTable& table) {
    QSet<QString> seen;
    for (const QString& name : table.indexedFields) {
        const NewField* field = fieldNamed(table, name);
        if (!field)
            return QStringLiteral("An index names '%1', which is not a field of '%2'.")
                .arg(name, table.name);
        if (seen.contains(name.toCaseFolded()) ||
            name.compare(QLatin1String("PrimaryKey"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("The table '%1' would have two indexes named '%2'.")
                .arg(table.name, name);
        seen.insert(name.toCaseFolded());
        if (field->kind == NewFieldKind::Memo)
            return QStringLiteral("The Memo field '%1' cannot be indexed.").arg(field->name);
    }
    return std::nullopt;
}

// Byte 0 (the kind) stays 0, bytes 1 to 4 hold firstPage little-endian, and the bitmap stays all
// zero. For example, firstPage 0x1238 gives 38 12 00 00.
std::vector<std::uint8_t> emptyInlineMap(std::uint32_t firstPage) {
    std::vector<std::uint8_t> row(inlineMapBytes, 0);
    for (int k = 0; k < 4; ++k)
        row[std::size_t(1 + k)] = std::uint8_t(firstPage >> (8 * k));
    return row;
}

// One data page of no table holds the new table's page maps, in the order they are asked
// for, each an empty inline map whose window starts near the pages the table will take.
class MapPage {
  public:
    // The page is initialised as soon as the MapPage is built, so it must already have been
    // allocated and must not hold anything that is still needed.
    MapPage(PageFile& file, const JetFormat& format, std::uint32_t page, std::uint32_t window)
        : file_(file), format_(format), page_(page), window_(window) {
        auto buffer = file_.writablePage(page_);
        DataPageEditor::initialise(*buffer, format_, 0);
    }
    // Each call appends one row, so maps get consecutive row numbers in the order they are asked
    // for. A negative row means the page has no room left, and this is reported as corruption.
    RowPosition newMap() {
        auto buffer = file_.writablePage(page_);
        const int row = DataPageEditor(*buffer, format_).appendRow(emptyInlineMap(window_), 0);
        if (row < 0)
            throwCorrupt(QStringLiteral("the page maps of a new table do not fit one page"));
        return {page_, std::uint32_t(row)};
    }

  private:
    PageFile& file_;
    const JetFormat& format_;
    std::uint32_t page_;
    // The first page that every map's bitmap covers.
    std::uint32_t window_;
};

// The sentence saying nothing changed is added only when it is not already there. For example,
// "X." becomes "X. Nothing was changed.", and the error is always NotSupported.
[[noreturn]] void refuse(const QString& text) {
    const QString unchanged = QStringLiteral("Nothing was changed.");
    throw engine::EngineError(engine::ErrorNumber::NotSupported,
                              text.endsWith(unchanged) ? text : text + u' ' + unchanged);
}

} // namespace

// Returns the first obstacle found, in this order: the Jet 3 format, the database's write refusal,
// the name's form, a name already in use, the fields, the primary key, then the indexed fields.
std::optional<QString> newTableObstacle(AccessDatabase& db, const NewTable& table) {
    if (db.format().jet3)
        return QStringLiteral("Creating a table in an Access 97 file is not supported yet.");
    if (!db.writeRefusal().isEmpty())
        return db.writeRefusal();
    if (auto obstacle = tableNameObstacle(table.name))
        return obstacle;
    if (auto obstacle = tableNameInUse(db, table.name))
        return obstacle;
    if (auto obstacle = fieldsObstacle(table))
        return obstacle;
    if (auto obstacle = keyObstacle(table))
        return obstacle;
    return indexedFieldsObstacle(table);
}

void createTable(AccessDatabase& db, TableWriter& catalogue, const NewTable& table) {
    if (const std::optional<QString> obstacle = newTableObstacle(db, table))
        refuse(*obstacle);
    PageFile& file = db.pages();
    const JetFormat& format = db.format();
    // Access numbers a table by its definition page, which is the next page the file grows by.
    CatalogueObject object;
    // The id is the page count before anything is allocated. The check after the first allocation
    // makes sure that the id names the definition page.
    object.id = std::int32_t(file.pageCount());
    object.parentId = tablesContainerId(db.objects());
    object.name = table.name;
    object.type = ObjectType::LocalTable;
    CatalogueEntry entry(catalogue);
    entry.prepare(object, ownerForNewTable(file, format, db.catalogue(), db.objects()),
                  accessNow());

    // Every page, including the pages map editors and the definition writer ask for, comes from
    // the catalogue writer through this one function.
    const auto allocate = [&catalogue] { return catalogue.allocatePage(); };
    const std::uint32_t definitionPage = allocate();
    if (definitionPage != std::uint32_t(object.id))
        throwCorrupt(QStringLiteral("a new table's definition page is not the page its id names"));
    // The window is rounded down to a multiple of 8. For example, definition page 1237 gives maps
    // starting at page 1232.
    MapPage maps(file, format, allocate(), definitionPage & ~7u);
    NewTablePlaces places;
    places.defaultSort = db.header().defaultSort;
    // The maps are created in this order: the owned and free maps, then the key's map, one map per
    // indexed field, and two maps per Memo field. The layout reads them back from places by
    // position.
    places.ownedPages = maps.newMap();
    places.freePages = maps.newMap();
    if (!table.primaryKey.isEmpty()) {
        // The key's root page is allocated, recorded in the key's own map, and written as an empty
        // index page that refers to the definition page.
        places.keyPages = maps.newMap();
        places.keyRoot = allocate();
        UsageMapEditor(file, format, places.keyPages, false, allocate).add(places.keyRoot);
        IndexPageCodec(format).write(file, places.keyRoot, definitionPage, IndexPageContent{});
    }
    for (qsizetype k = 0; k < table.indexedFields.size(); ++k) {
        const RowPosition pages = maps.newMap();
        const std::uint32_t root = allocate();
        UsageMapEditor(file, format, pages, false, allocate).add(root);
        IndexPageCodec(format).write(file, root, definitionPage, IndexPageContent{});
        places.fieldIndexes.emplace_back(pages, root);
    }
    for (std::size_t k = 0; k < memoFieldCount(table); ++k) {
        const RowPosition owned = maps.newMap();
        // A pair for each Memo field: the first map is named owned, and layOutNewTable writes both
        // for that field in field order.
        places.memoPages.emplace_back(owned, maps.newMap());
    }

    TableDefinition definition =
        TableDefinition::parse(layOutNewTable(table, places, format), format);
    // parse does not set firstPage, so it is set here before the definition is written.
    definition.firstPage = definitionPage;
    // The definition starts on the definition page, and any further pages it needs come from
    // allocate. The callback ignores the page number it is given.
    DefinitionEditor(definition, format).write(file, {definitionPage}, allocate, [](std::uint32_t) {
    });
    // The catalogue row is added last, and its position is stored in object before db learns of
    // the table.
    object.row = entry.add();
    db.addObject(object);
}

} // namespace tw::access

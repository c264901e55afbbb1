/*
 * Answers, before any change is made, whether a write may go ahead. Field names, system tables,
 * dropping a column, the column budget and whether a UTF-8 piece fits a Text column each give
 * either a refusal message or nullopt. checkPagesInsideFile instead throws Corrupt. For each local
 * table it walks the definition in stored order: the owned and free usage maps, then each real
 * index's usage map and tree, then the long-value columns' maps. Every offset in that walk is the
 * sum of the sizes of what precedes it, so the column and index entries must be skipped in exactly
 * that order.
 */
#include "engines/access/table/WriteChecks.h"

#include "engines/access/rows/TextEncoding.h"
#include "engines/access/schema/DefinitionEditor.h"
#include "engines/access/space/RowPosition.h"
#include "engines/access/space/UsageMap.h"
#include "engines/access/table/TableReader.h"

#include <unordered_set>

namespace tw::access {

namespace {

constexpr qsizetype maxNameLength = 64;
constexpr int maxColumnsEver = 255;
constexpr std::uint32_t systemFlags = 0x80000002u;
constexpr std::uint8_t indexNodePage = 0x03;
constexpr std::uint8_t indexLeafPage = 0x04;
// Links are not followed below this depth; together with the seen set, this bounds the recursion
// of checkIndexTree on a looping or damaged tree.
constexpr int maxIndexDepth = 32;
// A long-value map entry whose column number has this value ends the list of long-value maps in
// the definition.
constexpr std::uint16_t endOfLongValueMaps = 0xFFFF;

// Where a real-index block keeps its usage map and root page, and how index pages keep their
// links and entry boundaries; Jet 3 has narrower blocks and no four spare bytes on its pages.
struct IndexLayout {
    std::size_t blockSize, blockMap, blockRoot, logicalBlockSize;
    std::size_t prevPage, nextPage, tailPage, mask, firstEntry;
};

// Both layouts are function statics, so the returned reference stays valid after the call.
const IndexLayout& indexLayout(const JetFormat& format) {
    static const IndexLayout jet3{39, 30, 34, 20, 8, 12, 16, 0x16, 0xF8};
    static const IndexLayout jet4{52, 34, 38, 28, 12, 16, 20, 0x1B, 0x1E0};
    return format.jet3 ? jet3 : jet4;
}

// Columns whose data sit outside the row. dropObstacle refuses them, and checkDefinitionPages
// accepts a long-value map entry only for one of them.
bool holdsDataOutsideRow(const ColumnDef& column) {
    return column.type == ColumnType::Memo || column.type == ColumnType::Ole ||
           column.type == ColumnType::Complex;
}

// Control characters, DEL and the five characters . ! ` [ ] are refused anywhere in a name;
// fieldNameObstacle tests a leading space separately.
bool isForbiddenInName(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral(".!`[]").contains(c);
}

// A database with no MSysRelationships object has no relationships, and in that case the table is
// never opened.
bool inRelationship(const std::shared_ptr<AccessDatabase>& db, const QString& table,
                    const QString& column) {
    const auto& objects = db->objects();
    const bool hasRelationships =
        std::any_of(objects.begin(), objects.end(), [](const CatalogueObject& o) {
            return o.name.compare(QLatin1String("MSysRelationships"), Qt::CaseInsensitive) == 0;
        });
    if (!hasRelationships)
        return false;
    // Fields are read in pairs, object then column. Side 0 tests the referencing table and side 1
    // the referenced one, both compared without case.
    const QStringList fields = {QStringLiteral("szObject"), QStringLiteral("szColumn"),
                                QStringLiteral("szReferencedObject"),
                                QStringLiteral("szReferencedColumn")};
    TableReader reader(db, QStringLiteral("MSysRelationships"), fields);
    std::vector<QVariant> values;
    for (std::size_t r = 0; r < reader.rowCount(); ++r) {
        reader.read(r, values);
        // For example, with table Orders and column CustId, a row whose szReferencedObject is
        // Orders and whose szReferencedColumn is CustId matches on side 1, through values[2] and
        // values[3].
        for (std::size_t side = 0; side < 2; ++side)
            if (values[side * 2].toString().compare(table, Qt::CaseInsensitive) == 0 &&
                values[side * 2 + 1].toString().compare(column, Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

// UTF-16 units of UTF-8 text, as a Text field counts its characters.
std::size_t utf16Units(std::string_view utf8) {
    // Each byte that starts a character (any byte not of the form 10xxxxxx) counts one unit, and a
    // four-byte lead counts one more. For example, "aé😀" is 1 + 2 + 4 bytes: a gives 1, the lead
    // of é gives 1 and the lead F0 of the emoji gives 2, for 4 units.
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            ++units;
        if (byte >= 0xF0) // four bytes: a surrogate pair
            ++units;
    }
    return units;
}

bool isAscii(std::string_view utf8) {
    return std::all_of(utf8.begin(), utf8.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Any page number at or past pageCount throws Corrupt; `what` only names the source in the
// message.
void requireInside(PageFile& file, std::uint32_t page, const QString& what) {
    if (page >= file.pageCount())
        throwCorrupt(
            QStringLiteral("%1 names page %2 beyond the end of the file").arg(what).arg(page));
}

// Index node entries store their child page most significant byte first, so they are not read with
// u32.
std::uint32_t bigEndian32(ByteView page, std::size_t at) {
    return std::uint32_t(page.u8(at)) << 24 | std::uint32_t(page.u8(at + 1)) << 16 |
           std::uint32_t(page.u8(at + 2)) << 8 | std::uint32_t(page.u8(at + 3));
}

// The links of an index tree: a node's children (the last four bytes of each entry, and its
// tail page), a leaf's neighbours.
void checkIndexTree(PageFile& file, const JetFormat& format, std::uint32_t page, int depth,
                    std::unordered_set<std::uint32_t>& seen) {
    const QString what = QStringLiteral("an index");
    // The page is tested against the file before the depth and seen tests. A repeated or too-deep
    // link must therefore still lie inside the file; only its contents are not read again.
    requireInside(file, page, what);
    if (depth > maxIndexDepth || !seen.insert(page).second)
        return;
    const IndexLayout& l = indexLayout(format);
    const ByteView bytes = file.page(page);
    const std::uint8_t type = bytes.u8(0);
    if (type != indexNodePage && type != indexLeafPage)
        return;
    // Node and leaf pages both have their previous and next links tested.
    requireInside(file, bytes.u32(l.prevPage), what);
    requireInside(file, bytes.u32(l.nextPage), what);
    if (type == indexLeafPage)
        return;
    // The mask holds one bit per byte of the entry area. A set bit marks where an entry ends, and
    // that entry's last four bytes name its child. For example, on Jet 4 the mask is at 0x1B and
    // entries start at 0x1E0, so a set bit 40 ends an entry at 0x208 and the child is read at
    // 0x204.
    for (std::size_t bit = 1; bit < (l.firstEntry - l.mask) * 8; ++bit)
        if (bytes.u8(l.mask + bit / 8) >> (bit % 8) & 1) {
            const std::size_t end = l.firstEntry + bit;
            // An end within the first four bytes, or past the page, is skipped rather than read.
            if (end >= 4 && end <= bytes.size())
                checkIndexTree(file, format, bigEndian32(bytes, end - 4), depth + 1, seen);
        }
    // The tail page is followed like the children of the entries; zero means the node has none.
    if (const std::uint32_t tail = bytes.u32(l.tailPage); tail != 0)
        checkIndexTree(file, format, tail, depth + 1, seen);
}

// A zero pointer means there is no map. Otherwise the pages that usageMapPages returns are
// discarded: only what it refuses while reading the map matters here.
void checkUsageMap(PageFile& file, const JetFormat& format, std::uint32_t pointer) {
    if (pointer != 0)
        (void)usageMapPages(file, format, RowPosition::fromPointer(pointer));
}

// The real indexes' maps and trees, then the long-value columns' maps, which follow the
// logical indexes and their names.
void checkDefinitionPages(PageFile& file, const JetFormat& format, const TableDefinition& table) {
    checkUsageMap(file, format, table.ownedPagesPointer);
    checkUsageMap(file, format, table.freePagesPointer);
    const IndexLayout& l = indexLayout(format);
    const ByteView def(table.bytes.data(), table.bytes.size());
    // The index counts are read from the definition's header; counts above 1000 throw Corrupt
    // before they are used to compute any offset.
    const std::uint32_t realIndexes = def.u32(format.tdefRealIndexes);
    const std::uint32_t logicalIndexes = def.u32(format.tdefLogicalIndexes);
    if (realIndexes > 1000u || logicalIndexes > 1000u)
        throwCorrupt(QStringLiteral("a table definition claims too many indexes"));
    // The walk skips the header, one entry per real index and one per column to reach the column
    // names.
    std::size_t at = format.tdefIndexEntries +
                     std::size_t(realIndexes) * format.realIndexEntrySize +
                     table.columns.size() * format.columnEntrySize;
    // Each name is a length followed by its bytes: one length byte on Jet 3, two on Jet 4. For
    // example, on Jet 4 a name of length 10 moves `at` by 12.
    for (std::size_t c = 0; c < table.columns.size(); ++c)
        at += format.jet3 ? 1 + std::size_t(def.u8(at)) : 2 + std::size_t(def.u16(at));
    // Each real-index block keeps its usage-map pointer and root page at fixed offsets. Each tree
    // gets its own seen set, so pages seen in one index's tree do not stop the walk of another's.
    for (std::uint32_t i = 0; i < realIndexes; ++i, at += l.blockSize) {
        const ByteView block = def.sub(at, l.blockSize);
        checkUsageMap(file, format, block.u32(l.blockMap));
        if (const std::uint32_t root = block.u32(l.blockRoot); root != 0) {
            std::unordered_set<std::uint32_t> seen;
            checkIndexTree(file, format, root, 0, seen);
        }
    }
    // Logical-index blocks are skipped whole, then their names, which are counted like column
    // names.
    at += std::size_t(logicalIndexes) * l.logicalBlockSize;
    for (std::uint32_t i = 0; i < logicalIndexes; ++i)
        at += format.jet3 ? 1 + std::size_t(def.u8(at)) : 2 + std::size_t(def.u16(at));
    // Only long-value columns the table has: bytes after the last map are not taken for one.
    while (at + 10 <= def.size() && def.u16(at) != endOfLongValueMaps) {
        // Each long-value entry is ten bytes: a column number, then two map pointers at +2 and +6.
        // An unknown column number ends the walk quietly, without error.
        const std::uint16_t number = def.u16(at);
        const bool known =
            std::any_of(table.columns.begin(), table.columns.end(), [&](const ColumnDef& c) {
                return c.number == number && holdsDataOutsideRow(c);
            });
        if (!known)
            return;
        checkUsageMap(file, format, def.u32(at + 2));
        checkUsageMap(file, format, def.u32(at + 6));
        at += 10;
    }
}

} // namespace

// The tests run in order: length, leading space, then forbidden characters, so a name with several
// problems gets the first message. The length is in UTF-16 units, as QString counts them.
std::optional<QString> fieldNameObstacle(const QString& name) {
    if (name.isEmpty() || name.size() > maxNameLength)
        return QStringLiteral("'%1' is not a field name Access accepts: a name has 1 to %2 "
                              "characters, this one %3. Nothing was changed.")
            .arg(name)
            .arg(maxNameLength)
            .arg(name.size());
    if (name.front() == QLatin1Char(' '))
        return QStringLiteral("The field name '%1' begins with a space, which Access does not "
                              "allow. Nothing was changed.")
            .arg(name);
    if (std::any_of(name.begin(), name.end(), isForbiddenInName))
        return QStringLiteral("The field name '%1' contains a character Access does not allow "
                              "in names (. ! ` [ ], a control character or DEL). Nothing was "
                              "changed.")
            .arg(name);
    return std::nullopt;
}

// Only a local table whose name matches without case can be refused. It is a system table if any
// bit of systemFlags is set or its name begins with MSys.
std::optional<QString> systemTableObstacle(const std::vector<CatalogueObject>& objects,
                                           const QString& table) {
    for (const CatalogueObject& object : objects) {
        if (object.type != ObjectType::LocalTable ||
            object.name.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        const bool system = (object.flags & systemFlags) != 0 ||
                            object.name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive);
        if (system)
            return QStringLiteral("'%1' is one of the database's own system tables, which "
                                  "Access does not let anyone change. Nothing was changed.")
                .arg(object.name);
    }
    return std::nullopt;
}

std::optional<QString> dropObstacle(const std::shared_ptr<AccessDatabase>& db,
                                    const TableDefinition& table, const QString& tableName,
                                    const QString& name) {
    // The questions run from cheapest to dearest: existence, type, a read of the relationships
    // table, and only then a DefinitionEditor to look at the indexes. Messages use the stored
    // column name rather than the name as asked.
    const ColumnDef* column = table.column(name);
    if (!column)
        return QStringLiteral("The table '%1' has no field '%2'.").arg(tableName, name);
    if (holdsDataOutsideRow(*column))
        return QStringLiteral("The field '%1' of '%2' is a memo, OLE, attachment or multi-value "
                              "field, which this program does not remove. Nothing was changed.")
            .arg(column->name, tableName);
    if (inRelationship(db, tableName, column->name))
        return QStringLiteral("The field '%1' of '%2' is part of a relationship, so it cannot be "
                              "removed. Nothing was changed.")
            .arg(column->name, tableName);
    if (DefinitionEditor(table, db->format()).isIndexed(column->number))
        return QStringLiteral("The field '%1' of '%2' is part of an index, so it cannot be "
                              "removed. Nothing was changed.")
            .arg(column->name, tableName);
    return std::nullopt;
}

std::optional<QString> columnCountObstacle(const TableDefinition& table, const QString& tableName,
                                           qsizetype adding) {
    // Never fewer than the live columns, so this bounds them too.
    const qsizetype ever = table.maxColumns;
    // For example, a table that has ever had 250 columns can take 5 more; asking for 6 gives 256
    // and a refusal.
    if (ever + adding <= maxColumnsEver)
        return std::nullopt;
    return QStringLiteral("The table '%1' cannot take %2 more fields: Access allows %3, and "
                          "counts every field the table has ever had (%4 so far, deleted ones "
                          "included, until the database is compacted). Nothing was changed.")
        .arg(tableName)
        .arg(adding)
        .arg(maxColumnsEver)
        .arg(ever);
}

std::optional<QString> pieceObstacle(const JetFormat& format, std::string_view piece) {
    // A UTF-8 byte gives at most one UTF-16 unit: short pieces need no count.
    if (piece.size() > maxTextUnits) {
        if (const std::size_t units = utf16Units(piece); units > maxTextUnits)
            return QStringLiteral("A piece of %1 characters does not fit a Text field of %2.")
                .arg(units)
                .arg(maxTextUnits);
    }
    // ASCII needs no further test: every code page here can hold it, and it cannot contain a
    // byte-order mark.
    if (isAscii(piece))
        return std::nullopt;
    static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    // markFirst is taken from the raw bytes, so the mark counts even when decoding removes it;
    // text gets the mark back for the code-page test.
    const bool markFirst = piece.substr(0, byteOrderMark.size()) == byteOrderMark;
    QString text = QString::fromUtf8(piece.data(), qsizetype(piece.size()));
    if (markFirst && !text.startsWith(QChar(0xFEFF))) // fromUtf8 drops a leading mark
        text.prepend(QChar(0xFEFF));
    // Jet 3 stores text in the file's code page, so the whole piece must encode there. A leading
    // U+FEFF is refused only if that code page cannot hold it.
    if (format.jet3) {
        if (!encodeCodePage(text, format.codePage))
            return QStringLiteral("The piece \"%1\" has characters that this Access 97 file's "
                                  "code page %2 cannot hold.")
                .arg(text)
                .arg(format.codePage);
        return std::nullopt;
    }
    // Stored text that begins FF FE reads as compressed text: such a piece cannot be kept.
    if (markFirst)
        return QStringLiteral("A piece that begins with the character U+FEFF cannot be stored "
                              "in Access.");
    return std::nullopt;
}

void checkPagesInsideFile(AccessDatabase& db) {
    // Objects that are not local tables are skipped. For each local table, its first definition
    // page is tested before the definition's pages are walked.
    for (const CatalogueObject& object : db.objects()) {
        if (object.type != ObjectType::LocalTable)
            continue;
        requireInside(db.pages(), object.definitionPage(), QStringLiteral("the catalogue"));
        // Reading the definition follows its chain of pages, each of which must be there.
        checkDefinitionPages(db.pages(), db.format(), *db.table(object.name));
    }
}

} // namespace tw::access

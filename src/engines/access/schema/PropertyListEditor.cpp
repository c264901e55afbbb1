/*
 * Rewrites the property list a local table keeps in its catalogue row's LvProp column.
 * propertyList reads the list through the row's 12-byte reference, and withoutColumnBlock drops
 * one column's blocks. replacePropertyList writes the result back where the list is already
 * stored: inside the catalogue row, in one long-value row, or across a chain of long-value rows,
 * as chosen by the flag bits of the reference's first 32-bit word. A row that cannot take the new
 * size makes it throw NotSupported.
 */
#include "engines/access/schema/PropertyListEditor.h"

#include "engines/access/file/ByteWriter.h"
#include "engines/access/rows/LongValue.h"
#include "engines/access/rows/RowDecoder.h"
#include "engines/access/rows/RowRewriter.h"
#include "engines/access/rows/TextDecoding.h"
#include "engines/access/space/DataPage.h"
#include "engines/access/space/DataPageEditor.h"
#include "engines/access/space/RowPosition.h"

#include <cstring>
#include <unordered_set>

namespace tw::access {

namespace {

constexpr std::size_t listHeader = 4; // "MR2\0" or "KKD\0"
constexpr std::size_t chunkHeader = 6;
constexpr std::size_t blockNameAt = chunkHeader + 4;
constexpr std::uint16_t lastBlockType = 2;
constexpr std::size_t referenceSize = 12;
// In the reference's first word, the top bit marks a list inside the row, the next bit a list in a
// single long-value row, and the low 30 bits give its length. For example, 0x40000120 is a single
// row of 288 bytes.
constexpr std::uint32_t inlineFlag = 0x80000000u;
constexpr std::uint32_t singleRowFlag = 0x40000000u;
constexpr std::uint32_t lengthMask = 0x3FFFFFFFu;
constexpr std::uint16_t deletedRow = DataPage::deletedFlag | DataPage::overflowFlag;

std::uint32_t readU32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | (std::uint32_t(at[1]) << 8) | (std::uint32_t(at[2]) << 16) |
           (std::uint32_t(at[3]) << 24);
}

[[noreturn]] void refuseGrowth() {
    throw engine::EngineError(
        engine::ErrorNumber::NotSupported,
        QStringLiteral("A table's property list has no room to grow where it is "
                       "stored. Nothing was changed."));
}

bool isBlockOf(ByteView chunk, const QString& column, const JetFormat& format) {
    // Only block chunks (types 0 to 2) carry a name. It starts 10 bytes into the chunk, after the
    // 6-byte chunk header and the block's own 32-bit length, and is compared without regard to
    // case.
    if (chunk.u16(4) > lastBlockType || chunk.size() < blockNameAt + 2)
        return false;
    const std::size_t length = chunk.u16(blockNameAt);
    const QString name = decodeText(chunk.sub(blockNameAt + 2, length), format);
    return name.compare(column, Qt::CaseInsensitive) == 0;
}

// A list kept on a chain of long-value rows: each row's share is written again in order, the
// row that now ends the list ends the chain, and the rows after it are deleted.
void rewriteChain(PageFile& file, const JetFormat& format, std::uint32_t pointer,
                  const QByteArray& bytes) {
    std::size_t written = 0;
    std::unordered_set<std::uint32_t> seen;
    while (pointer != 0) {
        if (!seen.insert(pointer).second)
            throwCorrupt(QStringLiteral("the pages of a long value form a loop"));
        const RowPosition at = RowPosition::fromPointer(pointer);
        const auto page = file.writablePage(at.page);
        DataPageEditor editor(*page, format);
        const auto row = std::uint16_t(at.row);
        std::span<std::uint8_t> stored = editor.row(row);
        if (stored.size() < 4)
            throwCorrupt(QStringLiteral("a long-value row is too short"));
        // The next pointer is read before this row changes, so the walk can go on to the old rows
        // past the list's new end and delete them.
        pointer = readU32(stored.data());
        const std::size_t left = std::size_t(bytes.size()) - written;
        if (left == 0) {
            editor.resizeRow(row, 0);
            editor.setRowFlags(row, deletedRow);
            continue;
        }
        // The last row takes what is left, if its page has room for it.
        const std::size_t share = pointer == 0 ? left : std::min(stored.size() - 4, left);
        if (share != stored.size() - 4) {
            if (!editor.resizeRow(row, 4 + share))
                refuseGrowth();
            stored = editor.row(row);
        }
        std::memcpy(stored.data() + 4, bytes.constData() + written, share);
        written += share;
        if (written == std::size_t(bytes.size()))
            ByteWriter(stored).u32(0, 0);
    }
}

void rewriteSingleRow(PageFile& file, const JetFormat& format, std::uint32_t pointer,
                      const QByteArray& bytes) {
    const RowPosition at = RowPosition::fromPointer(pointer);
    const auto page = file.writablePage(at.page);
    DataPageEditor editor(*page, format);
    // The row is resized to the whole list, since a single row holds all of it.
    if (!editor.resizeRow(std::uint16_t(at.row), std::size_t(bytes.size())))
        refuseGrowth();
    std::memcpy(editor.row(std::uint16_t(at.row)).data(), bytes.constData(),
                std::size_t(bytes.size()));
}

// A list stored in the catalogue row itself: the row is put together again, shorter.
void rewriteInline(DataPageEditor& editor, std::uint16_t row, const TableDefinition& catalogue,
                   const JetFormat& format, const ColumnDef& column, ByteView reference,
                   const QByteArray& bytes) {
    // The new value keeps the old reference's 12 bytes except the first word, which becomes the
    // inline flag with the new length, and the list follows them.
    std::vector<std::uint8_t> value(reference.data(), reference.data() + referenceSize);
    ByteWriter(value).u32(0, inlineFlag | std::uint32_t(bytes.size()));
    value.insert(value.end(), bytes.begin(), bytes.end());
    const std::span<std::uint8_t> stored = editor.row(row);
    std::vector<std::uint8_t> rebuilt;
    // RowRewriter rebuilds the row from its stored bytes with only the LvProp value replaced. If
    // the page cannot give the row that size, refuseGrowth throws.
    RowRewriter(catalogue, format)
        .build(ByteView(stored.data(), stored.size()), true, {&column}, {NewValue::of(value)},
               rebuilt);
    if (!editor.resizeRow(row, rebuilt.size()))
        refuseGrowth();
    std::memcpy(editor.row(row).data(), rebuilt.data(), rebuilt.size());
}

const CatalogueObject* localTable(AccessDatabase& db, const QString& table) {
    // Only local tables are matched, by name and without regard to case, and the first match is
    // returned.
    for (const CatalogueObject& object : db.objects())
        if (object.type == ObjectType::LocalTable &&
            object.name.compare(table, Qt::CaseInsensitive) == 0)
            return &object;
    return nullptr;
}

} // namespace

QByteArray withoutColumnBlock(const QByteArray& list, const QString& column,
                              const JetFormat& format) {
    const ByteView bytes(reinterpret_cast<const std::uint8_t*>(list.constData()),
                         std::size_t(list.size()));
    // The 4-byte signature is copied as is, and bytes after the last whole chunk header are
    // appended unchanged. Every matching block chunk is removed. The names chunk stays, so the
    // remaining blocks' name indexes still resolve.
    QByteArray out = list.left(qsizetype(std::min(listHeader, bytes.size())));
    std::size_t at = listHeader;
    while (at + chunkHeader <= bytes.size()) {
        const std::size_t length = bytes.u32(at);
        if (length < chunkHeader)
            throwCorrupt(QStringLiteral("a property chunk is too short"));
        const ByteView chunk = bytes.sub(at, length);
        if (!isBlockOf(chunk, column, format))
            out.append(list.constData() + at, qsizetype(length));
        at += length;
    }
    out.append(list.constData() + at, list.size() - qsizetype(at));
    return out;
}

std::optional<QByteArray> propertyList(AccessDatabase& db, const QString& table) {
    // Gives nullopt when the catalogue has no LvProp column, no local table matches, or the
    // reference is shorter than 12 bytes. Otherwise it gives the list as readLongValue reads it.
    const ColumnDef* lvProp = db.catalogue().column(QStringLiteral("LvProp"));
    const CatalogueObject* object = localTable(db, table);
    if (!lvProp || !object)
        return std::nullopt;
    RowDecoder decoder(db.pages(), db.format(), db.catalogue());
    decoder.load(rowAt(db.pages(), db.format(), object->row));
    const ByteView reference = decoder.stored(*lvProp);
    if (reference.size() < referenceSize)
        return std::nullopt;
    return readLongValue(db.pages(), db.format(), reference);
}

void replacePropertyList(AccessDatabase& db, const QString& table, const QByteArray& list) {
    const ColumnDef* lvProp = db.catalogue().column(QStringLiteral("LvProp"));
    const CatalogueObject* object = localTable(db, table);
    if (!lvProp || !object)
        throw engine::EngineError(
            engine::ErrorNumber::TableNotFound,
            QStringLiteral("The table '%1' has no property list.").arg(table));
    PageFile& file = db.pages();
    const JetFormat& format = db.format();
    const auto page = file.writablePage(object->row.page);
    DataPageEditor editor(*page, format);
    const auto rowNumber = std::uint16_t(object->row.row);
    const std::span<std::uint8_t> row = editor.row(rowNumber);
    RowDecoder decoder(file, format, db.catalogue());
    decoder.load(ByteView(row.data(), row.size()));
    const ByteView reference = decoder.stored(*lvProp);
    if (reference.size() < referenceSize)
        throw engine::EngineError(
            engine::ErrorNumber::NotSupported,
            QStringLiteral("The table '%1' has no property list.").arg(table));
    // `reference` views bytes inside `row`, so its offset gives a writable pointer to the same
    // reference on the page.
    std::uint8_t* header = row.data() + (reference.data() - row.data());
    const std::uint32_t word = readU32(header);
    if (word & inlineFlag) {
        rewriteInline(editor, rowNumber, db.catalogue(), format, *lvProp, reference, list);
        return;
    }
    // The reference first: the long-value rows it names are laid out again after it.
    const std::uint32_t pointer = readU32(header + 4);
    // The new length replaces the low 30 bits while both flag bits are kept, so the list stays in
    // its current kind of storage.
    ByteWriter(row).u32(std::size_t(header - row.data()),
                        (word & ~lengthMask) | std::uint32_t(list.size()));
    if (word & singleRowFlag)
        rewriteSingleRow(file, format, pointer, list);
    else
        rewriteChain(file, format, pointer, list);
}

void removeColumnProperties(AccessDatabase& db, const QString& table, const QString& column) {
    const std::optional<QByteArray> list = propertyList(db, table);
    if (!list)
        return; // no properties at all
    const QByteArray trimmed = withoutColumnBlock(*list, column, db.format());
    // The list is written back only when a block was removed, which shows as a change in length.
    if (trimmed.size() != list->size())
        replacePropertyList(db, table, trimmed);
}

} // namespace tw::access

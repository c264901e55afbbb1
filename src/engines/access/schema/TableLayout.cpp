#include "engines/access/schema/TableLayout.h"

#include "engines/access/schema/TableDefinition.h"

namespace tw::access {

namespace {

constexpr std::uint32_t entryMagic = 1625; // every Jet 4 / ACE column and logical index has it
constexpr std::uint32_t realIndexMagic = 0x0783; // the lead word of every index Access writes
constexpr std::uint8_t userTableType = 0x4E;
constexpr std::uint8_t fixedFlags = 0x03;    // fixed length, updatable
constexpr std::uint8_t variableFlags = 0x02; // updatable
constexpr std::uint8_t autoNumberFlag = 0x04;
constexpr std::uint8_t guidAutoNumberFlag = 0x40;
constexpr std::uint8_t ascending = 0x01;
// Unique and required, with the bit Access sets on every index it writes.
constexpr std::uint8_t primaryKeyFlags = 0x89;
constexpr std::uint8_t primaryKeyKind = 1;
constexpr std::uint8_t plainIndexFlags = 0x80; // as Access marks an index that is not unique
constexpr std::uint8_t plainIndexKind = 0;
// What Access stores in the two cascade bytes of an index that is no relationship's.
constexpr std::uint8_t noCascade = 0x04;
constexpr std::size_t indexColumnSlots = 10;
constexpr std::size_t realIndexBlock = 52;
constexpr std::size_t logicalIndexBlock = 28;

struct Bytes {
    std::vector<std::uint8_t> data;

    void u8(std::uint8_t v) { data.push_back(v); }
    void u16(std::uint16_t v) {
        u8(std::uint8_t(v));
        u8(std::uint8_t(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(std::uint16_t(v));
        u16(std::uint16_t(v >> 16));
    }
    void zeros(std::size_t n) { data.insert(data.end(), n, 0); }
    void name(const QString& text) {
        u16(std::uint16_t(text.size() * 2));
        for (const QChar c : text)
            u16(c.unicode());
    }
    void setU32(std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            data[at + std::size_t(k)] = std::uint8_t(v >> (8 * k));
    }
};

std::uint8_t typeCode(NewFieldKind kind) {
    switch (kind) {
    case NewFieldKind::Text:
        return ColumnType::Text;
    case NewFieldKind::Long:
    case NewFieldKind::AutoNumber:
        return ColumnType::Int32;
    case NewFieldKind::GuidAutoNumber:
        return ColumnType::Guid;
    case NewFieldKind::DateTime:
        return ColumnType::DateTime;
    case NewFieldKind::YesNo:
        return ColumnType::Boolean;
    case NewFieldKind::Memo:
        return ColumnType::Memo;
    }
    return ColumnType::Text;
}

bool isVariable(NewFieldKind kind) {
    return kind == NewFieldKind::Text || kind == NewFieldKind::Memo;
}

// Bytes a field takes in the fixed area of a row; a Yes/No lives in the null mask only.
std::uint16_t fixedWidth(NewFieldKind kind) {
    switch (kind) {
    case NewFieldKind::Long:
    case NewFieldKind::AutoNumber:
        return 4;
    case NewFieldKind::DateTime:
        return 8;
    case NewFieldKind::GuidAutoNumber:
        return 16;
    default:
        return 0;
    }
}

std::uint8_t columnFlags(NewFieldKind kind) {
    if (isVariable(kind))
        return variableFlags;
    if (kind == NewFieldKind::AutoNumber)
        return fixedFlags | autoNumberFlag;
    if (kind == NewFieldKind::GuidAutoNumber)
        return fixedFlags | guidAutoNumberFlag;
    return fixedFlags;
}

std::uint16_t storedLength(const NewField& field) {
    switch (field.kind) {
    case NewFieldKind::Text:
        return std::uint16_t(field.textLength * 2);
    case NewFieldKind::YesNo:
        return 1;
    case NewFieldKind::Memo:
        return 0;
    default:
        return fixedWidth(field.kind);
    }
}

void writeHeader(Bytes& out, const NewTable& table, const NewTablePlaces& places,
                 std::uint16_t variable) {
    const auto columns = std::uint16_t(table.fields.size());
    const auto indexes =
        std::uint32_t((table.primaryKey.isEmpty() ? 0 : 1) + table.indexedFields.size());
    out.u8(0x02);
    out.u8(0x01);
    out.zeros(2 + 4); // free space and next page: DefinitionEditor sets them
    out.u32(0);       // the definition's length, once known
    out.u32(entryMagic);
    out.u32(0); // records
    out.u32(0); // AutoNumber
    out.u8(0x01);
    out.zeros(15);
    out.u8(userTableType);
    out.u16(columns);
    out.u16(variable);
    out.u16(columns);
    out.u32(indexes);
    out.u32(indexes);
    out.u32(places.ownedPages.pointer());
    out.u32(places.freePages.pointer());
    for (std::uint32_t i = 0; i < indexes; ++i)
        out.zeros(12); // the index's entry count starts at none
}

void writeColumns(Bytes& out, const NewTable& table, std::uint32_t sort) {
    std::uint16_t slot = 0;
    std::uint16_t offset = 0;
    for (std::size_t c = 0; c < table.fields.size(); ++c) {
        const NewField& field = table.fields[c];
        const auto number = std::uint16_t(c);
        out.u8(typeCode(field.kind));
        out.u32(entryMagic);
        out.u16(number);
        out.u16(isVariable(field.kind) ? slot++ : 0);
        out.u16(number);
        out.u32(sort);
        out.u8(columnFlags(field.kind));
        out.u8(0); // no compressed text: the engine writes text as plain UCS-2
        out.u32(0);
        out.u16(isVariable(field.kind) ? 0 : offset);
        out.u16(storedLength(field));
        offset = std::uint16_t(offset + fixedWidth(field.kind));
    }
    for (const NewField& field : table.fields)
        out.name(field.name);
}

std::uint16_t fieldNumber(const NewTable& table, const QString& name) {
    for (std::size_t c = 0; c < table.fields.size(); ++c)
        if (table.fields[c].name.compare(name, Qt::CaseInsensitive) == 0)
            return std::uint16_t(c);
    return 0xFFFF;
}

// One index: its fields (ascending), page map, root page and flags.
struct IndexLayout {
    QStringList fields;
    RowPosition pages;
    std::uint32_t root = 0;
    std::uint8_t flags = 0;
    std::uint8_t kind = 0;
    QString name;
};

std::vector<IndexLayout> indexesOf(const NewTable& table, const NewTablePlaces& places) {
    std::vector<IndexLayout> out;
    if (!table.primaryKey.isEmpty())
        out.push_back({table.primaryKey, places.keyPages, places.keyRoot, primaryKeyFlags,
                       primaryKeyKind, QStringLiteral("PrimaryKey")});
    for (qsizetype k = 0; k < table.indexedFields.size(); ++k)
        out.push_back({{table.indexedFields[k]},
                       places.fieldIndexes[std::size_t(k)].first,
                       places.fieldIndexes[std::size_t(k)].second,
                       plainIndexFlags,
                       plainIndexKind,
                       table.indexedFields[k]});
    return out;
}

// Every real index block, then every logical one (each on the real index of its number),
// then their names.
void writeIndexes(Bytes& out, const NewTable& table, const NewTablePlaces& places) {
    const std::vector<IndexLayout> indexes = indexesOf(table, places);
    for (const IndexLayout& index : indexes) {
        const std::size_t start = out.data.size();
        out.u32(realIndexMagic);
        for (std::size_t k = 0; k < indexColumnSlots; ++k) {
            const bool used = k < std::size_t(index.fields.size());
            out.u16(used ? fieldNumber(table, index.fields[qsizetype(k)]) : 0xFFFF);
            out.u8(used ? ascending : 0);
        }
        out.u32(index.pages.pointer());
        out.u32(index.root);
        out.u32(0);
        out.u8(index.flags);
        out.zeros(start + realIndexBlock - out.data.size());
    }
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        const std::size_t logical = out.data.size();
        out.u32(entryMagic);
        out.u32(std::uint32_t(i)); // logical index number
        out.u32(std::uint32_t(i)); // on the real index of the same number
        out.u8(0);
        out.u32(0xFFFFFFFFu); // no related index
        out.u32(0);
        out.u8(noCascade);
        out.u8(noCascade);
        out.u8(indexes[i].kind);
        out.zeros(logical + logicalIndexBlock - out.data.size());
    }
    for (const IndexLayout& index : indexes)
        out.name(index.name);
}

} // namespace

std::size_t memoFieldCount(const NewTable& table) {
    std::size_t count = 0;
    for (const NewField& field : table.fields)
        count += field.kind == NewFieldKind::Memo ? 1 : 0;
    return count;
}

std::vector<std::uint8_t> layOutNewTable(const NewTable& table, const NewTablePlaces& places,
                                         const JetFormat& format) {
    (void)format; // Jet 4 and ACE share this layout
    std::uint16_t variable = 0;
    for (const NewField& field : table.fields)
        variable = std::uint16_t(variable + (isVariable(field.kind) ? 1 : 0));
    Bytes out;
    writeHeader(out, table, places, variable);
    writeColumns(out, table, places.defaultSort);
    writeIndexes(out, table, places);
    std::size_t memo = 0;
    for (std::size_t c = 0; c < table.fields.size(); ++c) {
        if (table.fields[c].kind != NewFieldKind::Memo)
            continue;
        out.u16(std::uint16_t(c));
        out.u32(places.memoPages[memo].first.pointer());
        out.u32(places.memoPages[memo].second.pointer());
        ++memo;
    }
    out.u16(0xFFFF);
    out.setU32(8, std::uint32_t(out.data.size()));
    return std::move(out.data);
}

} // namespace tw::access

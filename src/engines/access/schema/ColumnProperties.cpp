/*
 * Parses an object's stored property list into blocks keyed by property name. readPropertyBlocks
 * walks the chunks after the 4-byte signature. A names chunk replaces the name list, and each
 * later block chunk resolves its records' name indexes against that list, so a block read before
 * any names chunk keeps no values. Chunks of any other type are skipped by their length.
 */
#include "engines/access/schema/ColumnProperties.h"

#include "engines/access/rows/TextDecoding.h"

namespace tw::access {

namespace {

constexpr std::uint16_t namesChunk = 0x80;
constexpr std::size_t chunkHeader = 6;

// Reads a 16-bit byte count, decodes that many bytes by the file's format, and moves `at` past
// both.
QString readName(ByteView bytes, std::size_t& at, const JetFormat& format) {
    const std::size_t length = bytes.u16(at);
    at += 2;
    const QString name = decodeText(bytes.sub(at, length), format);
    at += length;
    return name;
}

QStringList readNames(ByteView chunk, const JetFormat& format) {
    QStringList names;
    std::size_t at = 0;
    // Stops once fewer than two bytes remain, so a single trailing byte is ignored.
    while (at + 2 <= chunk.size())
        names << readName(chunk, at, format);
    return names;
}

// A block: 32-bit length, the object's name, then records of a 16-bit record length, a DDL
// flag, the value's data type, the index of the property's name, the value's length and the
// value.
PropertyBlock readBlock(ByteView chunk, const QStringList& names, const JetFormat& format) {
    PropertyBlock block;
    // Offset 4 skips the block's own 32-bit length.
    std::size_t at = 4;
    block.name = readName(chunk, at, format);
    while (at + 8 <= chunk.size()) {
        const std::size_t recordLength = chunk.u16(at);
        if (recordLength < 8)
            throwCorrupt(QStringLiteral("a property record is too short"));
        const std::size_t nameIndex = chunk.u16(at + 4);
        const ByteView value = chunk.sub(at + 8, chunk.u16(at + 6));
        // A record whose name index lies past the list is dropped, and a repeated name keeps the
        // later value.
        if (nameIndex < std::size_t(names.size()))
            block.values.insert(
                names.at(qsizetype(nameIndex)),
                QByteArray(reinterpret_cast<const char*>(value.data()), qsizetype(value.size())));
        at += recordLength;
    }
    return block;
}

} // namespace

std::vector<PropertyBlock> readPropertyBlocks(ByteView bytes, const JetFormat& format) {
    std::vector<PropertyBlock> blocks;
    QStringList names;
    std::size_t at = 4; // "MR2\0" or "KKD\0"
    while (at + chunkHeader <= bytes.size()) {
        const std::size_t length = bytes.u32(at);
        if (length < chunkHeader)
            throwCorrupt(QStringLiteral("a property chunk is too short"));
        const std::uint16_t type = bytes.u16(at + 4);
        // The chunk's length counts its 6-byte header, so a length of 6 gives an empty chunk.
        const ByteView chunk = bytes.sub(at + chunkHeader, length - chunkHeader);
        if (type == namesChunk)
            names = readNames(chunk, format);
        else if (type <= 2)
            blocks.push_back(readBlock(chunk, names, format));
        at += length;
    }
    return blocks;
}

} // namespace tw::access

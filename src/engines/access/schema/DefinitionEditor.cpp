/*
 * Edits a copy of one table definition's bytes and writes them back over a chain of pages. The
 * constructor trims the copy to its stated length and checks its layout. layout() recomputes from
 * the header where the column entries, column names and index blocks start. addTextColumn,
 * removeColumn and isIndexed each call it afresh, because inserting or erasing bytes moves every
 * later section. write() splits the result across pages, reusing the given chain first.
 */
#include "engines/access/schema/DefinitionEditor.h"

#include "engines/access/file/ByteView.h"
#include "engines/access/file/ByteWriter.h"
#include "engines/access/file/PageFile.h"
#include "engines/access/rows/TextDecoding.h"
#include "engines/access/rows/TextEncoding.h"

#include <algorithm>
#include <cstring>

namespace tw::access {

namespace {

constexpr std::size_t tdefLengthOffset = 8;
constexpr std::size_t tdefMagicOffset = 12;
constexpr std::size_t pageHeader = 8;
constexpr std::size_t realIndexBlockJet4 = 52;
constexpr std::size_t realIndexBlockJet3 = 39;
constexpr std::size_t indexColumnSlots = 10;
constexpr std::uint16_t unusedIndexColumn = 0xFFFF;
constexpr std::uint8_t textFlagsDefault = 0x12; // what Access gives a nullable text column

[[noreturn]] void notUnderstood(const QString& what) {
    throw engine::EngineError(
        engine::ErrorNumber::NotSupported,
        QStringLiteral("The table's definition has a layout this program was not "
                       "built to change (%1); nothing was changed.")
            .arg(what));
}

} // namespace

DefinitionEditor::DefinitionEditor(const TableDefinition& table, const JetFormat& format)
    : format_(format), bytes_(table.bytes) {
    const ByteView def(bytes_.data(), bytes_.size());
    // The total length at offset 8 must end on two 0xFF bytes, and any bytes past it are dropped
    // by the resize.
    const std::uint32_t length = def.u32(tdefLengthOffset);
    if (length < 2 || length > bytes_.size() || bytes_[length - 1] != 0xFF ||
        bytes_[length - 2] != 0xFF)
        notUnderstood(QStringLiteral("its stated length does not end its data"));
    bytes_.resize(length);
    (void)layout(); // every offset must lie inside the definition
}

std::uint16_t DefinitionEditor::u16(std::size_t at) const {
    return ByteView(bytes_.data(), bytes_.size()).u16(at);
}

void DefinitionEditor::setU16(std::size_t at, std::uint16_t value) {
    ByteWriter(bytes_).u16(at, value);
}

void DefinitionEditor::setU32(std::size_t at, std::uint32_t value) {
    ByteWriter(bytes_).u32(at, value);
}

std::size_t DefinitionEditor::nameLength(std::size_t at) const {
    const ByteView def(bytes_.data(), bytes_.size());
    // Jet 3 names have a 1-byte length prefix and Jet 4 names a 2-byte one, and the result counts
    // the prefix, so a Jet 4 name with 4 bytes of text spans 6.
    const std::size_t length = format_.jet3 ? std::size_t(def.u8(at)) + 1 : def.u16(at) + 2u;
    def.require(at, length);
    return length;
}

DefinitionEditor::Layout DefinitionEditor::layout() const {
    const ByteView def(bytes_.data(), bytes_.size());
    Layout l;
    l.columns = def.u16(format_.tdefNumCols);
    l.realIndexes = def.u32(format_.tdefRealIndexes);
    if (l.realIndexes > 1000u)
        throwCorrupt(QStringLiteral("a table definition claims %1 indexes").arg(l.realIndexes));
    // The sections follow one another: the fixed header, one entry per real index, one entry per
    // column, the column names, then one block per real index (52 bytes in Jet 4, 39 in Jet 3).
    // Those blocks must fit after the names.
    l.entries = format_.tdefIndexEntries + std::size_t(l.realIndexes) * format_.realIndexEntrySize;
    l.names = l.entries + std::size_t(l.columns) * format_.columnEntrySize;
    std::size_t at = l.names;
    for (std::uint16_t c = 0; c < l.columns; ++c)
        at += nameLength(at);
    l.tail = at;
    const std::size_t block = format_.jet3 ? realIndexBlockJet3 : realIndexBlockJet4;
    def.require(l.tail, std::size_t(l.realIndexes) * block);
    return l;
}

std::vector<std::uint8_t> DefinitionEditor::encodeName(const QString& name) const {
    std::vector<std::uint8_t> out;
    if (format_.jet3) {
        const std::vector<std::uint8_t> text = encodeCodePageText(name, format_.codePage);
        out.push_back(std::uint8_t(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    } else {
        const std::vector<std::uint8_t> text = encodeUnicodeText(name);
        out.resize(2);
        ByteWriter(out).u16(0, std::uint16_t(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
    return out;
}

void DefinitionEditor::addTextColumn(const QString& name, const ColumnDef* likeColumn,
                                     std::uint32_t defaultSort) {
    const Layout l = layout();
    const std::uint16_t number = u16(format_.tdefMaxCols);
    const std::uint16_t slot = u16(format_.tdefNumVar);
    std::vector<std::uint8_t> entry(format_.columnEntrySize, 0);
    const ByteWriter put(entry);
    entry[0] = ColumnType::Text;
    put.u16(format_.colNumber, number);
    put.u16(format_.colVarSlot, slot);
    const std::uint32_t typeInfo = likeColumn ? likeColumn->typeInfo : defaultSort;
    put.u32(format_.colPrecision, typeInfo);
    // Only the plain "nullable, variable length" bits are taken over: no hyperlink, no
    // autonumber, and no compression, since this writer stores text uncompressed.
    entry[format_.colFlags] =
        likeColumn ? std::uint8_t((likeColumn->flags & 0x12) | 0x02) : textFlagsDefault;
    if (format_.jet3) {
        // The length is stored in bytes: 255 in Jet 3 and 510 in Jet 4.
        put.u16(format_.colLength, 255);
    } else {
        // Jet 4 entries also carry, right after the type byte, the four bytes found at offset 12
        // of the definition, and the column number again at offset 9.
        std::memcpy(entry.data() + 1, bytes_.data() + tdefMagicOffset, 4);
        put.u16(9, number);
        put.u16(format_.colLength, 510);
    }
    const std::vector<std::uint8_t> encodedName = encodeName(name);
    // The name goes after the last name, the entry after the last entry (before the names).
    bytes_.insert(bytes_.begin() + std::ptrdiff_t(l.tail), encodedName.begin(), encodedName.end());
    bytes_.insert(bytes_.begin() + std::ptrdiff_t(l.names), entry.begin(), entry.end());
    setU16(format_.tdefMaxCols, std::uint16_t(number + 1));
    setU16(format_.tdefNumVar, std::uint16_t(slot + 1));
    setU16(format_.tdefNumCols, std::uint16_t(l.columns + 1));
    // The stored length must follow every insert or erase, since the constructor checks it against
    // the bytes.
    setU32(tdefLengthOffset, std::uint32_t(bytes_.size()));
}

void DefinitionEditor::removeColumn(const QString& name) {
    const Layout l = layout();
    std::size_t at = l.names;
    for (std::uint16_t c = 0; c < l.columns; ++c) {
        const std::size_t length = nameLength(at);
        const std::size_t prefix = format_.jet3 ? 1 : 2;
        // The text after the prefix is decoded the way encodeName encodes it and matched without
        // regard to case. Only the first match is removed.
        const ByteView text(bytes_.data() + at + prefix, length - prefix);
        const QString stored =
            format_.jet3 ? decodeCodePageText(text, format_.codePage) : decodeUnicodeText(text);
        if (stored.compare(name, Qt::CaseInsensitive) == 0) {
            // The name is erased before the entry, because names lie after entries and so the
            // entry's offset stays valid. tdefMaxCols and tdefNumVar are left unchanged.
            bytes_.erase(bytes_.begin() + std::ptrdiff_t(at),
                         bytes_.begin() + std::ptrdiff_t(at + length));
            const std::size_t entry = l.entries + std::size_t(c) * format_.columnEntrySize;
            bytes_.erase(bytes_.begin() + std::ptrdiff_t(entry),
                         bytes_.begin() + std::ptrdiff_t(entry + format_.columnEntrySize));
            setU16(format_.tdefNumCols, std::uint16_t(l.columns - 1));
            setU32(tdefLengthOffset, std::uint32_t(bytes_.size()));
            return;
        }
        at += length;
    }
    throw engine::EngineError(engine::ErrorNumber::ColumnNotFound,
                              QStringLiteral("The table has no field '%1'.").arg(name));
}

std::uint32_t DefinitionEditor::rowCount() const {
    return ByteView(bytes_.data(), bytes_.size()).u32(format_.tdefRowCount);
}

void DefinitionEditor::setRowCount(std::uint32_t rows) {
    setU32(format_.tdefRowCount, rows);
}

// The counter follows the record count in every version.
std::uint32_t DefinitionEditor::lastAutoNumber() const {
    return ByteView(bytes_.data(), bytes_.size()).u32(format_.tdefRowCount + 4);
}

void DefinitionEditor::setLastAutoNumber(std::uint32_t value) {
    setU32(format_.tdefRowCount + 4, value);
}

bool DefinitionEditor::isIndexed(std::uint16_t columnNumber) const {
    const Layout l = layout();
    const std::size_t block = format_.jet3 ? realIndexBlockJet3 : realIndexBlockJet4;
    const std::size_t first = format_.jet3 ? 0 : 4;
    for (std::uint32_t i = 0; i < l.realIndexes; ++i)
        for (std::size_t k = 0; k < indexColumnSlots; ++k) {
            // Each index block holds ten 3-byte slots, starting 4 bytes in for Jet 4 and at its
            // start for Jet 3; a slot's first two bytes are a column number. For example, Jet 4,
            // index 1, slot 2 reads at tail + 52 + 4 + 6.
            const std::uint16_t column = u16(l.tail + i * block + first + k * 3);
            if (column != unusedIndexColumn && column == columnNumber)
                return true;
        }
    return false;
}

std::vector<std::uint32_t>
DefinitionEditor::write(PageFile& file, const std::vector<std::uint32_t>& chain,
                        const std::function<std::uint32_t()>& allocate,
                        const std::function<void(std::uint32_t)>& release) {
    const std::size_t pageSize = format_.pageSize;
    const std::size_t total = bytes_.size();
    const std::size_t perPage = pageSize - pageHeader;
    // The first page holds the definition from byte 0, its own 8-byte header included, and each
    // later page holds 8 header bytes and pageSize - 8 bytes of data. With 4096-byte pages, 5000
    // bytes need 1 + (904 + 4087) / 4088 = 2 pages, and 4096 bytes need 1.
    const std::size_t pagesNeeded =
        total <= pageSize ? 1 : 1 + (total - pageSize + perPage - 1) / perPage;
    std::vector<std::uint32_t> pages(
        chain.begin(), chain.begin() + std::ptrdiff_t(std::min(chain.size(), pagesNeeded)));
    while (pages.size() < pagesNeeded)
        pages.push_back(allocate());

    std::size_t at = 0;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        auto page = file.writablePage(pages[k]);
        std::fill(page->begin(), page->end(), 0);
        const std::size_t from = k == 0 ? 0 : pageHeader;
        const std::size_t count = std::min(pageSize - from, total - at);
        std::memcpy(page->data() + from, bytes_.data() + at, count);
        at += count;
        const bool last = k + 1 == pages.size();
        const std::size_t used = k == 0 ? count : pageHeader + count;
        const std::uint32_t next = last ? 0 : pages[k + 1];
        const ByteWriter header(*page);
        // On the first page these header writes overwrite the definition's own first 8 bytes. The
        // next-page number at offset 4 is 0 on the last page.
        header.u8(0, 0x02);
        header.u8(1, 0x01);
        if (format_.jet3) {
            header.u8(2, 'V');
            header.u8(3, 'C');
        } else {
            // In Jet 4 the last page records its free bytes; for example, a second page holding
            // 904 data bytes of 4096 gives 4096 - 912 - 8 = 3176. Earlier pages record 0.
            const std::size_t free = last ? pageSize - used - pageHeader : 0;
            header.u16(2, std::uint16_t(free));
        }
        header.u32(4, next);
    }
    // Pages the definition no longer needs are wiped, so that nothing scanning by page type
    // takes them for a definition, and handed back.
    for (std::size_t k = pages.size(); k < chain.size(); ++k) {
        auto page = file.writablePage(chain[k]);
        std::fill(page->begin(), page->end(), 0);
        release(chain[k]);
    }
    return pages;
}

} // namespace tw::access

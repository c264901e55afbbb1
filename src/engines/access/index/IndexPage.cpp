#include "engines/access/index/IndexPage.h"

#include "engines/access/file/ByteView.h"
#include "engines/access/file/ByteWriter.h"
#include "engines/access/file/PageFile.h"

#include <algorithm>
#include <cstring>

namespace tw::access {

namespace {

constexpr std::uint8_t nodeType = 0x03;
constexpr std::uint8_t leafType = 0x04;
constexpr std::size_t pointerSize = 4;

// Pointers inside entries are stored most significant byte first, so that plain byte order
// sorts them.
std::uint32_t bigEndian(const std::uint8_t* at) {
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 |
           std::uint32_t(at[3]);
}

std::size_t entrySize(const IndexEntry& entry, bool leaf) {
    return entry.key.size() + (leaf ? pointerSize : 2 * pointerSize);
}

// Byte `at` of the entry as stored: its key, then its pointers (a leaf's has only the row). Worked
// out byte by byte, so that sizing and writing a page make no copy of its entries.
std::uint8_t entryByte(const IndexEntry& entry, std::size_t at) {
    if (at < entry.key.size())
        return entry.key[at];
    at -= entry.key.size();
    const std::uint32_t pointer = at < pointerSize ? entry.row : entry.child;
    return std::uint8_t(pointer >> (8 * (3 - at % pointerSize)));
}

IndexEntry entryOf(const std::vector<std::uint8_t>& bytes, bool leaf, std::uint32_t page) {
    const std::size_t pointers = leaf ? pointerSize : 2 * pointerSize;
    if (bytes.size() < pointers + 1)
        throwCorrupt(
            QStringLiteral("index page %1 holds an entry too short for its key").arg(page));
    IndexEntry entry;
    entry.key.assign(bytes.begin(), bytes.end() - std::ptrdiff_t(pointers));
    entry.row = bigEndian(bytes.data() + entry.key.size());
    if (!leaf)
        entry.child = bigEndian(bytes.data() + entry.key.size() + pointerSize);
    return entry;
}

std::size_t sharedPrefix(const IndexPageContent& content, std::size_t limit) {
    // Sorted entries share with each other what the first and the last share.
    const std::vector<IndexEntry>& entries = content.entries;
    if (entries.size() < 2)
        return 0;
    const IndexEntry& a = entries.front();
    const IndexEntry& b = entries.back();
    const std::size_t most =
        std::min({entrySize(a, content.leaf), entrySize(b, content.leaf), limit});
    std::size_t n = 0;
    while (n < most && entryByte(a, n) == entryByte(b, n))
        ++n;
    return n;
}

} // namespace

IndexPageCodec::IndexPageCodec(const JetFormat& format) : format_(format) {
    // Jet 3 has no four spare bytes after the owner, and a smaller bitmap.
    const std::size_t shift = format.jet3 ? 4 : 0;
    prevAt_ = 12 - shift;
    nextAt_ = 16 - shift;
    tailAt_ = 20 - shift;
    prefixAt_ = 24 - shift;
    maskAt_ = format.jet3 ? 0x16 : 0x1B;
    firstEntry_ = format.jet3 ? 0xF8 : 0x1E0;
    // Nodes carry 0x01 here in every file Access wrote, leaves 0x00. In Jet 3 it follows a
    // one-byte prefix length, in later versions a two-byte one.
    nodeMarkAt_ = format.jet3 ? 21 : 26;
    maxPrefix_ = format.jet3 ? 0xFF : 0xFFFF;
}

std::size_t IndexPageCodec::prefixLength(ByteView page) const {
    return format_.jet3 ? page.u8(prefixAt_) : page.u16(prefixAt_);
}

IndexPageContent IndexPageCodec::read(PageFile& file, std::uint32_t number,
                                      std::uint32_t owner) const {
    const ByteView page = file.page(number);
    IndexPageContent out;
    const std::uint8_t type = page.u8(0);
    if ((type != leafType && type != nodeType) || page.u32(4) != owner)
        throwCorrupt(QStringLiteral("page %1 is not an index page of this table").arg(number));
    out.leaf = type == leafType;
    out.prev = page.u32(prevAt_);
    out.next = page.u32(nextAt_);
    out.tail = page.u32(tailAt_);
    const std::size_t prefix = prefixLength(page);
    out.prefixLimit = prefix;
    std::size_t start = 0;
    std::vector<std::uint8_t> first;
    for (std::size_t bit = 1; bit < (firstEntry_ - maskAt_) * 8; ++bit) {
        if (!(page.u8(maskAt_ + bit / 8) >> (bit % 8) & 1))
            continue;
        const ByteView stored = page.sub(firstEntry_ + start, bit - start);
        std::vector<std::uint8_t> bytes;
        if (!out.entries.empty()) {
            if (prefix > first.size())
                throwCorrupt(
                    QStringLiteral("index page %1 shares more than its first entry").arg(number));
            bytes.assign(first.begin(), first.begin() + std::ptrdiff_t(prefix));
        }
        bytes.insert(bytes.end(), stored.data(), stored.data() + stored.size());
        if (out.entries.empty())
            first = bytes;
        out.entries.push_back(entryOf(bytes, out.leaf, number));
        start = bit;
    }
    return out;
}

std::size_t IndexPageCodec::storedSize(const IndexPageContent& content) const {
    const std::size_t prefix = sharedPrefix(content, std::min(content.prefixLimit, maxPrefix_));
    std::size_t size = prefix;
    for (const IndexEntry& e : content.entries)
        size += entrySize(e, content.leaf) - prefix;
    return size;
}

bool IndexPageCodec::fits(const IndexPageContent& content) const {
    // A boundary must have its bit in the bitmap as well as its bytes on the page.
    const std::size_t room =
        std::min(format_.pageSize - firstEntry_, (firstEntry_ - maskAt_) * 8 - 1);
    return storedSize(content) <= room;
}

void IndexPageCodec::write(PageFile& file, std::uint32_t number, std::uint32_t owner,
                           const IndexPageContent& content) const {
    if (!fits(content))
        throwCorrupt(QStringLiteral("index entries would overrun page %1").arg(number));
    const std::size_t prefix = sharedPrefix(content, std::min(content.prefixLimit, maxPrefix_));
    auto buffer = file.writablePage(number);
    std::fill(buffer->begin(), buffer->end(), std::uint8_t(0));
    const ByteWriter page(*buffer);
    page.u8(0, content.leaf ? leafType : nodeType);
    page.u8(1, 0x01);
    page.u32(4, owner);
    page.u32(prevAt_, content.prev);
    page.u32(nextAt_, content.next);
    page.u32(tailAt_, content.leaf ? 0 : content.tail);
    if (format_.jet3)
        page.u8(prefixAt_, std::uint8_t(prefix));
    else
        page.u16(prefixAt_, std::uint16_t(prefix));
    if (!content.leaf)
        page.u8(nodeMarkAt_, 0x01);
    // The first entry is stored whole; the others without the prefix it holds for them.
    std::size_t end = 0;
    for (std::size_t i = 0; i < content.entries.size(); ++i) {
        const IndexEntry& e = content.entries[i];
        const std::size_t size = entrySize(e, content.leaf);
        std::size_t at = i == 0 ? 0 : prefix;
        if (at < e.key.size()) {
            std::memcpy(buffer->data() + firstEntry_ + end, e.key.data() + at, e.key.size() - at);
            end += e.key.size() - at;
            at = e.key.size();
        }
        for (; at < size; ++at)
            (*buffer)[firstEntry_ + end++] = entryByte(e, at);
        (*buffer)[maskAt_ + end / 8] |= std::uint8_t(1u << (end % 8));
    }
    page.u16(2, std::uint16_t(format_.pageSize - firstEntry_ - end));
}

void IndexPageCodec::setPrev(PageFile& file, std::uint32_t page, std::uint32_t prev) const {
    auto buffer = file.writablePage(page);
    ByteWriter(*buffer).u32(prevAt_, prev);
}

} // namespace tw::access

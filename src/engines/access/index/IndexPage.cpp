#include "engines/access/index/IndexPage.h"

#include "engines/access/file/ByteView.h"
#include "engines/access/file/ByteWriter.h"
#include "engines/access/file/PageFile.h"

#include <algorithm>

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

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

std::vector<std::uint8_t> entryBytes(const IndexEntry& entry, bool leaf) {
    std::vector<std::uint8_t> out = entry.key;
    appendBigEndian(out, entry.row);
    if (!leaf)
        appendBigEndian(out, entry.child);
    return out;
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

std::size_t sharedPrefix(const std::vector<std::vector<std::uint8_t>>& entries, std::size_t limit) {
    // Sorted entries share with each other what the first and the last share.
    if (entries.size() < 2)
        return 0;
    const auto& a = entries.front();
    const auto& b = entries.back();
    const std::size_t most = std::min({a.size(), b.size(), limit});
    std::size_t n = 0;
    while (n < most && a[n] == b[n])
        ++n;
    return n;
}

std::vector<std::vector<std::uint8_t>> allBytes(const IndexPageContent& content) {
    std::vector<std::vector<std::uint8_t>> out;
    out.reserve(content.entries.size());
    for (const IndexEntry& e : content.entries)
        out.push_back(entryBytes(e, content.leaf));
    return out;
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
    const auto bytes = allBytes(content);
    const std::size_t prefix = sharedPrefix(bytes, std::min(content.prefixLimit, maxPrefix_));
    std::size_t size = prefix;
    for (const auto& b : bytes)
        size += b.size() - prefix;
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
    const auto bytes = allBytes(content);
    const std::size_t prefix = sharedPrefix(bytes, std::min(content.prefixLimit, maxPrefix_));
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
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t skip = i == 0 ? 0 : prefix;
        std::copy(bytes[i].begin() + std::ptrdiff_t(skip), bytes[i].end(),
                  buffer->begin() + std::ptrdiff_t(firstEntry_ + end));
        end += bytes[i].size() - skip;
        (*buffer)[maskAt_ + end / 8] |= std::uint8_t(1u << (end % 8));
    }
    page.u16(2, std::uint16_t(format_.pageSize - firstEntry_ - end));
}

void IndexPageCodec::setPrev(PageFile& file, std::uint32_t page, std::uint32_t prev) const {
    auto buffer = file.writablePage(page);
    ByteWriter(*buffer).u32(prevAt_, prev);
}

} // namespace tw::access

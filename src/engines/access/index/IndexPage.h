#pragma once
// One page of an index tree (a leaf, 0x04, or a node, 0x03) as entries, and back to bytes.
// Entries are kept whole; the prefix they share, the bitmap of where each starts and the free
// space are worked out again whenever a page is written, so they can never disagree.
#include "engines/access/file/ByteView.h"
#include "engines/access/file/JetFormat.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tw::access {

class PageFile;

// A leaf entry names a record; a node entry names a child page by the last leaf entry below it.
struct IndexEntry {
    std::vector<std::uint8_t> key; // without the pointers that follow it
    std::uint32_t row = 0;         // the record's row pointer (page << 8 | row)
    std::uint32_t child = 0;       // node entries only

    // Access orders entries by key bytes, then by row pointer; the child takes no part.
    std::strong_ordering operator<=>(const IndexEntry& other) const {
        if (const auto byKey = key <=> other.key; byKey != 0)
            return byKey;
        return row <=> other.row;
    }
    bool operator==(const IndexEntry& other) const { return (*this <=> other) == 0; }
};

struct IndexPageContent {
    bool leaf = true;
    std::uint32_t prev = 0, next = 0; // siblings on the same level
    std::uint32_t tail = 0;           // nodes: the rightmost child, which no entry names
    std::vector<IndexEntry> entries;
    // The most bytes the entries may store once for all. Access does not always share all
    // it could, so a page read keeps its own; any smaller share is as valid.
    std::size_t prefixLimit = SIZE_MAX;
};

class IndexPageCodec {
  public:
    explicit IndexPageCodec(const JetFormat& format);

    // Refuses (Corrupt) a page that is not an index page of `owner` or whose entries
    // overrun it.
    IndexPageContent read(PageFile& file, std::uint32_t page, std::uint32_t owner) const;
    void write(PageFile& file, std::uint32_t page, std::uint32_t owner,
               const IndexPageContent& content) const;
    // Whether the entries fit one page once their shared prefix is taken out.
    bool fits(const IndexPageContent& content) const;
    void setPrev(PageFile& file, std::uint32_t page, std::uint32_t prev) const;

  private:
    std::size_t storedSize(const IndexPageContent& content) const;
    std::size_t prefixLength(ByteView page) const;

    const JetFormat& format_;
    std::size_t prevAt_, nextAt_, tailAt_, prefixAt_, nodeMarkAt_, maskAt_, firstEntry_;
    std::size_t maxPrefix_;
};

} // namespace tw::access

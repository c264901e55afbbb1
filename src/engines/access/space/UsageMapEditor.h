#pragma once

#include "engines/access/file/ByteView.h"
#include "engines/access/file/JetFormat.h"
#include "engines/access/space/RowPosition.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tw::access {

class PageFile;

// Marks pages in one usage map: a table's owned or free-space map (a set bit: the page is the
// table's), or the file's global map (a set bit: the page is free). An inline map that cannot
// cover a page becomes a reference map, whose bitmaps live on pages of their own; the global
// map first grows in place while its page has room, as Access lets it grow with the file.
class UsageMapEditor {
  public:
    using Allocate = std::function<std::uint32_t()>;

    UsageMapEditor(PageFile& file, const JetFormat& format, RowPosition mapRow, bool global,
                   Allocate allocate);

    // Records the page as used by the map's owner (for the global map: as taken).
    void add(std::uint32_t page);
    // Records the page as no longer used (for the global map: free again).
    void remove(std::uint32_t page);

    // For the global map: refuses a layout whose free pages cannot be told (a reference map
    // without a bitmap for part of the file, or with one outside it).
    void checkLayout();

  private:
    void mark(std::uint32_t page, bool used);
    std::uint8_t mapKind();
    bool markInline(std::uint32_t page, bool bit);
    bool growGlobalInline(std::uint32_t page, bool bit);
    void promote();
    void markReference(std::uint32_t page, bool bit);
    std::vector<std::uint8_t> rowBytes();
    std::size_t pagesPerBitmap() const;

    PageFile& file_;
    const JetFormat& format_;
    RowPosition row_;
    bool global_;
    Allocate allocate_;
};

} // namespace tw::access

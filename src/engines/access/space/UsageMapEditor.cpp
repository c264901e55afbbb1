#include "engines/access/space/UsageMapEditor.h"

#include "engines/access/file/ByteWriter.h"
#include "engines/access/file/PageFile.h"
#include "engines/access/space/DataPage.h"
#include "engines/access/space/DataPageEditor.h"

#include <algorithm>
#include <cstring>

namespace tw::access {

namespace {

constexpr std::uint8_t inlineMap = 0;
constexpr std::uint8_t referenceMap = 1;
constexpr std::uint8_t bitmapPageType = 0x05;
constexpr std::size_t inlineHeader = 5;
// How far the global map grows beyond the page that needed it, so that it is not lengthened
// for every new page.
constexpr std::size_t globalGrowthBytes = 64;

std::uint32_t readU32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | (std::uint32_t(at[1]) << 8) | (std::uint32_t(at[2]) << 16) |
           (std::uint32_t(at[3]) << 24);
}

void setBit(std::uint8_t* bitmap, std::size_t index, bool bit) {
    const auto mask = std::uint8_t(1u << (index % 8));
    if (bit)
        bitmap[index / 8] |= mask;
    else
        bitmap[index / 8] &= std::uint8_t(~mask);
}

} // namespace

UsageMapEditor::UsageMapEditor(PageFile& file, const JetFormat& format, RowPosition mapRow,
                               bool global, Allocate allocate)
    : file_(file), format_(format), row_(mapRow), global_(global), allocate_(std::move(allocate)) {}

void UsageMapEditor::add(std::uint32_t page) {
    mark(page, true);
}

void UsageMapEditor::remove(std::uint32_t page) {
    mark(page, false);
}

std::size_t UsageMapEditor::pagesPerBitmap() const {
    return (format_.pageSize - 4) * 8;
}

std::vector<std::uint8_t> UsageMapEditor::rowBytes() {
    // A measuring writer reads a file open for reading only (see TableWriter).
    if (!file_.writable()) {
        const ByteView row = rowAt(file_, format_, row_);
        return {row.data(), row.data() + row.size()};
    }
    auto buffer = file_.writablePage(row_.page);
    DataPageEditor page(*buffer, format_);
    const auto row = page.row(std::uint16_t(row_.row));
    return {row.begin(), row.end()};
}

// Only the kind: an inline map's row is as long as a page, too much to copy for each page.
std::uint8_t UsageMapEditor::mapKind() {
    auto buffer = file_.writablePage(row_.page);
    DataPageEditor page(*buffer, format_);
    const auto row = page.row(std::uint16_t(row_.row));
    if (row.empty())
        throwCorrupt(QStringLiteral("a usage map is empty"));
    return row[0];
}

void UsageMapEditor::mark(std::uint32_t page, bool used) {
    // The global map's bits say "free"; a table's maps say "mine".
    const bool bit = global_ ? !used : used;
    const std::uint8_t kind = mapKind();
    if (kind == inlineMap) {
        if (markInline(page, bit))
            return;
        if (!bit && !global_)
            return; // a page outside the map is not marked anyway
        if (global_ && growGlobalInline(page, bit))
            return;
        promote();
    } else if (kind != referenceMap) {
        throwCorrupt(QStringLiteral("a usage map has the unknown kind %1").arg(kind));
    }
    markReference(page, bit);
}

bool UsageMapEditor::markInline(std::uint32_t page, bool bit) {
    auto buffer = file_.writablePage(row_.page);
    DataPageEditor editor(*buffer, format_);
    const auto row = editor.row(std::uint16_t(row_.row));
    if (row.size() < inlineHeader)
        throwCorrupt(QStringLiteral("an inline usage map is too short"));
    const std::uint32_t start = readU32(row.data() + 1);
    const std::size_t bits = (row.size() - inlineHeader) * 8;
    if (page < start || page - start >= bits)
        return false;
    setBit(row.data() + inlineHeader, page - start, bit);
    return true;
}

bool UsageMapEditor::growGlobalInline(std::uint32_t page, bool bit) {
    std::vector<std::uint8_t> row = rowBytes();
    const std::uint32_t start = readU32(row.data() + 1);
    if (page < start)
        return false;
    const std::size_t needed = inlineHeader + (page - start) / 8 + 1 + globalGrowthBytes;
    auto buffer = file_.writablePage(row_.page);
    DataPageEditor editor(*buffer, format_);
    if (!editor.resizeRow(std::uint16_t(row_.row), needed))
        return false;
    // Pages the map did not cover yet are free until they are taken.
    row.resize(needed, 0xFF);
    const auto placed = editor.row(std::uint16_t(row_.row));
    std::memcpy(placed.data(), row.data(), row.size());
    return markInline(page, bit);
}

// An inline map that has outgrown its range becomes a reference map of the same length,
// and every page it marked is marked again in the bitmap pages.
void UsageMapEditor::promote() {
    const std::vector<std::uint8_t> old = rowBytes();
    const std::uint32_t start = readU32(old.data() + 1);
    const std::size_t bits = (old.size() - inlineHeader) * 8;
    const std::size_t entries = (old.size() - 1) / 4;
    if (entries == 0)
        throwCorrupt(QStringLiteral("a usage map is too short to grow"));
    {
        auto buffer = file_.writablePage(row_.page);
        DataPageEditor editor(*buffer, format_);
        const auto row = editor.row(std::uint16_t(row_.row));
        std::memset(row.data(), 0, row.size());
        row[0] = referenceMap;
    }
    // What the inline map said about each page it covered; in the global map, pages past
    // its range that are in the file were taken by this writer already.
    for (std::size_t k = 0; k < bits; ++k) {
        const bool bit = (old[inlineHeader + k / 8] >> (k % 8)) & 1;
        const std::uint64_t page = std::uint64_t(start) + k;
        if (page >= file_.pageCount())
            break;
        if (bit != global_)
            markReference(std::uint32_t(page), bit);
    }
    if (global_)
        for (std::uint64_t page = std::uint64_t(start) + bits; page < file_.pageCount(); ++page)
            markReference(std::uint32_t(page), false);
}

void UsageMapEditor::checkLayout() {
    const std::vector<std::uint8_t> row = rowBytes();
    const std::uint64_t end = file_.pageCount();
    if (row.size() >= inlineHeader && row[0] == inlineMap)
        return;
    if (row.empty() || row[0] != referenceMap)
        throwCorrupt(QStringLiteral("the global usage map has an unknown kind"));
    for (std::size_t entry = 0; 1 + (entry + 1) * 4 <= row.size(); ++entry) {
        const std::uint32_t page = readU32(row.data() + 1 + entry * 4);
        const bool coversFile = entry * pagesPerBitmap() < end;
        if (page == 0 && !coversFile)
            continue;
        // A range of the file without a bitmap, or a bitmap outside the file: which pages
        // are free is unknown, so no page can be handed out safely.
        if (page == 0 || page >= end || file_.page(page).u8(0) != bitmapPageType)
            throw engine::EngineError(
                engine::ErrorNumber::NotSupported,
                QStringLiteral("The database's map of free pages has a layout "
                               "this program was not built to change; nothing was "
                               "changed."));
    }
}

void UsageMapEditor::markReference(std::uint32_t page, bool bit) {
    const std::size_t entry = page / pagesPerBitmap();
    std::uint32_t bitmapPage = 0;
    {
        auto buffer = file_.writablePage(row_.page);
        DataPageEditor editor(*buffer, format_);
        const auto row = editor.row(std::uint16_t(row_.row));
        if (1 + (entry + 1) * 4 > row.size())
            throw engine::EngineError(engine::ErrorNumber::NotSupported,
                                      QStringLiteral("The table has grown beyond what its page map "
                                                     "can hold."));
        bitmapPage = readU32(row.data() + 1 + entry * 4);
    }
    if (bitmapPage == 0) {
        if (!bit && !global_)
            return;
        // The global map's own bitmap pages are taken from the end of the file directly.
        bitmapPage = global_ ? file_.appendPage() : allocate_();
        {
            auto bitmap = file_.writablePage(bitmapPage);
            std::fill(bitmap->begin(), bitmap->end(), global_ ? 0xFF : 0x00);
            (*bitmap)[0] = bitmapPageType;
            (*bitmap)[1] = 0x01;
            (*bitmap)[2] = 0;
            (*bitmap)[3] = 0;
        }
        {
            auto buffer = file_.writablePage(row_.page);
            DataPageEditor editor(*buffer, format_);
            ByteWriter(editor.row(std::uint16_t(row_.row))).u32(1 + entry * 4, bitmapPage);
        }
        if (global_)
            markReference(bitmapPage, false);
    }
    auto bitmap = file_.writablePage(bitmapPage);
    if ((*bitmap)[0] != bitmapPageType)
        throwCorrupt(QStringLiteral("page %1 should hold a usage bitmap").arg(bitmapPage));
    setBit(bitmap->data() + 4, page % pagesPerBitmap(), bit);
}

} // namespace tw::access

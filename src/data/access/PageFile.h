#pragma once

#include "ByteView.h"
#include "PageCodec.h"

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

namespace tw::data::access {

// The pages of one database file, held in memory and never written. Pages of a file with a
// page codec are decoded once, on first use, into a cache.
class PageFile {
  public:
    // Reads the file (opened read-only); the file is never written.
    static std::unique_ptr<PageFile> open(const QString& path);
    static std::unique_ptr<PageFile> fromBytes(QByteArray bytes);

    ByteView whole() const { return ByteView(data_, size_); }

    // Fixes the page size and how pages are stored (no codec: plain), once the header has
    // been read.
    void setLayout(std::size_t pageSize, std::unique_ptr<PageCodec> codec);
    std::size_t pageSize() const { return pageSize_; }
    std::uint32_t pageCount() const { return pageCount_; }

    // The page's bytes; a page beyond the end of the file is a Corrupt error.
    ByteView page(std::uint32_t number);

    // Turns a whole page about to be written as page `number` into its stored form (page 0
    // and plain files stay as they are). `page` must hold pageSize() bytes.
    void encodeForWriting(std::uint32_t number, std::span<std::uint8_t> page);

  private:
    PageFile() = default;
    ByteView decoded(std::uint32_t number);

    QByteArray bytes_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pageSize_ = 4096;
    std::uint32_t pageCount_ = 0;
    std::unique_ptr<PageCodec> codec_;
    std::vector<std::unique_ptr<std::uint8_t[]>> decodedPages_;
};

} // namespace tw::data::access

#pragma once

#include "engines/access/file/ByteView.h"
#include "engines/access/file/PageCodec.h"

#include <QByteArray>
#include <QFile>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tw::access {

// The pages of one database file, read on demand through a cache of bounded size, so that a
// file of any size is read and written in little memory. Opened for writing, changed pages
// are written back whole (encoded again) when the cache lets them go and at flush().
class PageFile {
  public:
    using Buffer = std::vector<std::uint8_t>;

    // Opens the file read-only, or for reading and writing.
    static std::unique_ptr<PageFile> open(const QString& path, bool writable = false);
    // Reads and writes through a descriptor open for both that stays the caller's to close;
    // `path` names the file in messages.
    static std::unique_ptr<PageFile> openHandle(int handle, const QString& path);
    // A file held in memory (the fuzzer and tests); writes change the bytes held.
    static std::unique_ptr<PageFile> fromBytes(QByteArray bytes);
    ~PageFile();

    // The first bytes of the file as stored, for the header; shorter when the file is.
    ByteView head(std::size_t length);
    std::uint64_t fileSize() const { return fileSize_; }

    // Fixes the page size and how pages are encoded, once the header has been read.
    void setLayout(std::size_t pageSize, std::unique_ptr<PageCodec> codec);
    std::size_t pageSize() const { return pageSize_; }
    std::uint32_t pageCount() const { return pageCount_; }
    bool writable() const { return writable_; }

    // The page's decoded bytes; a page beyond the end of the file is a Corrupt error.
    ByteView page(std::uint32_t number);

    // The page's bytes to change in place. The page is written back later; it stays in the
    // cache at least as long as the returned buffer is held.
    std::shared_ptr<Buffer> writablePage(std::uint32_t number);
    // A new page of zeros at the end of the file.
    std::uint32_t appendPage();
    // Turns a whole page about to be written as page `number` into its stored form (page 0
    // and plain files stay as they are). `page` must hold pageSize() bytes.
    void encodeForWriting(std::uint32_t number, std::span<std::uint8_t> page);

    // Writes every changed page and makes the file durable (fsync).
    void flush();
    // The bytes of a file held in memory, with every change written.
    QByteArray bytes();

    // At most this many bytes of pages stay cached (pages held by callers aside).
    void setCacheLimit(std::size_t bytes) { cacheLimit_ = bytes; }
    std::size_t cacheLimit() const { return cacheLimit_; }

  private:
    struct Entry {
        std::shared_ptr<Buffer> buffer;
        bool dirty = false;
        std::list<std::uint32_t>::iterator lru;
    };

    PageFile() = default;
    Entry& load(std::uint32_t number);
    void readStored(std::uint64_t offset, std::uint8_t* out, std::size_t length);
    void writeStored(std::uint64_t offset, const std::uint8_t* data, std::size_t length);
    // Writes the given changed pages, which are then no longer changed.
    void writeBack(std::vector<std::uint32_t>& numbers);
    void evictIfFull();
    // A page-sized buffer, of undefined content.
    std::shared_ptr<Buffer> freshBuffer();

    QFile file_;
    QByteArray memory_;
    bool inMemory_ = false;
    bool writable_ = false;
    std::uint64_t fileSize_ = 0;
    std::size_t pageSize_ = 4096;
    std::uint32_t pageCount_ = 0;
    std::unique_ptr<PageCodec> codec_;
    Buffer head_;
    Buffer run_;
    std::unordered_map<std::uint32_t, Entry> cache_;
    std::list<std::uint32_t> lru_; // most recently used first
    std::vector<std::shared_ptr<Buffer>> spare_;
    std::size_t cacheLimit_ = std::size_t(32) << 20;
};

} // namespace tw::access

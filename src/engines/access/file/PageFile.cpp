/*
 * Reads and writes the pages of a database file, on disk or held in memory, through a bounded
 * cache keyed by page number with a most-recently-used list beside it. head() reads the raw
 * header, and then setLayout fixes the page size and codec and empties the cache; both must come
 * before pages are used. load brings a page into the cache, decoded, and writablePage and
 * appendPage mark cached entries dirty. evictIfFull and flush hand the dirty pages to writeBack,
 * which encodes copies and writes them in ascending runs through writeStored.
 */
#include "engines/access/file/PageFile.h"

#include "engines/access/file/FileIo.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tw::access {

// Left outside the unnamed namespace, so it has external linkage; the message wraps `what` in a
// fixed sentence.
void throwCorrupt(const QString& what) {
    throw engine::EngineError(engine::ErrorNumber::Corrupt,
                              QStringLiteral("The database file is damaged: %1.").arg(what));
}

namespace {

// Messages name only the file's base name and give the reason QFile reports; noreturn lets callers
// need no code after it.
[[noreturn]] void throwIo(const QFile& file, const QString& what) {
    throw engine::EngineError(
        engine::ErrorNumber::CannotOpen,
        QStringLiteral("The file '%1' could not be %2: %3")
            .arg(QFileInfo(file.fileName()).fileName(), what, file.errorString()));
}

} // namespace

PageFile::~PageFile() = default;

// Unbuffered makes every write go straight to the descriptor, so the fsync in flush() covers it.
// ExistingOnly makes a missing path fail instead of creating an empty file.
std::unique_ptr<PageFile> PageFile::open(const QString& path, bool writable) {
    std::unique_ptr<PageFile> pages(new PageFile);
    pages->file_.setFileName(path);
    const auto mode = writable ? QIODevice::ReadWrite : QIODevice::ReadOnly;
    if (!pages->file_.open(mode | QIODevice::Unbuffered | QIODevice::ExistingOnly))
        throw engine::EngineError(engine::ErrorNumber::CannotOpen,
                                  QStringLiteral("The file '%1' cannot be opened: %2")
                                      .arg(QFileInfo(path).fileName(), pages->file_.errorString()));
    pages->writable_ = writable;
    // Taken once here; from then on fileSize_ changes only in writeStored.
    pages->fileSize_ = std::uint64_t(pages->file_.size());
    return pages;
}

std::unique_ptr<PageFile> PageFile::openHandle(int handle, const QString& path) {
    std::unique_ptr<PageFile> pages(new PageFile);
    pages->file_.setFileName(path);
    // DontCloseHandle leaves the descriptor the caller's to close; a file opened this way is
    // always writable.
    if (!pages->file_.open(handle, QIODevice::ReadWrite | QIODevice::Unbuffered,
                           QFileDevice::DontCloseHandle))
        throw engine::EngineError(engine::ErrorNumber::CannotOpen,
                                  QStringLiteral("The file '%1' cannot be opened: %2")
                                      .arg(QFileInfo(path).fileName(), pages->file_.errorString()));
    pages->writable_ = true;
    pages->fileSize_ = std::uint64_t(pages->file_.size());
    return pages;
}

std::unique_ptr<PageFile> PageFile::fromBytes(QByteArray bytes) {
    std::unique_ptr<PageFile> pages(new PageFile);
    pages->memory_ = std::move(bytes);
    pages->inMemory_ = true;
    pages->writable_ = true;
    pages->fileSize_ = std::uint64_t(pages->memory_.size());
    return pages;
}

// The bytes are read raw, with no codec, and copied into head_, so the view lasts until the next
// call. For example, length 4096 on a 2000-byte file gives 2000 bytes.
ByteView PageFile::head(std::size_t length) {
    const std::size_t available = std::size_t(std::min<std::uint64_t>(length, fileSize_));
    head_.assign(available, 0);
    readStored(0, head_.data(), available);
    return ByteView(head_.data(), head_.size());
}

// Only whole pages count, capped at 0xFFFFFF. A 10000-byte file with 4096-byte pages has 2 pages;
// its last 1808 bytes are never read as a page. Cached and spare buffers fit the old size and
// codec, so they are emptied.
void PageFile::setLayout(std::size_t pageSize, std::unique_ptr<PageCodec> codec) {
    pageSize_ = pageSize;
    pageCount_ =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(fileSize_ / pageSize, 0xFFFFFFu));
    codec_ = std::move(codec);
    cache_.clear();
    lru_.clear();
    spare_.clear();
}

void PageFile::readStored(std::uint64_t offset, std::uint8_t* out, std::size_t length) {
    // Returns before seek or memcpy, since head() on an empty file asks for 0 bytes into a buffer
    // that may have no storage.
    if (length == 0)
        return;
    if (inMemory_) {
        // load checks number < pageCount_, so a page read stays within memory_.
        std::memcpy(out, memory_.constData() + offset, length);
        return;
    }
    if (!file_.seek(qint64(offset)) ||
        file_.read(reinterpret_cast<char*>(out), qint64(length)) != qint64(length))
        throwIo(file_, QStringLiteral("read"));
}

void PageFile::writeStored(std::uint64_t offset, const std::uint8_t* data, std::size_t length) {
    if (inMemory_) {
        // A write past the end grows the held bytes, with zeros filling any gap.
        if (std::uint64_t(memory_.size()) < offset + length)
            memory_.resize(qsizetype(offset + length), 0);
        std::memcpy(memory_.data() + offset, data, length);
    } else {
#ifdef Q_OS_WIN
        if (!file_.seek(qint64(offset)) ||
            file_.write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length))
            throwIo(file_, QStringLiteral("written"));
#else
        // A short write (a full disk, a quota, a size limit) is an error with its reason.
        writeFully(file_.handle(), offset, data, length, QFileInfo(file_.fileName()).fileName());
#endif
    }
    // fileSize_ follows the furthest byte written; appended pages count only once written.
    fileSize_ = std::max(fileSize_, offset + length);
}

PageFile::Entry& PageFile::load(std::uint32_t number) {
    if (number >= pageCount_)
        throwCorrupt(QStringLiteral("page %1 lies beyond the end of the file (%2 pages)")
                         .arg(number)
                         .arg(pageCount_));
    auto found = cache_.find(number);
    if (found != cache_.end()) {
        // splice moves the node without invalidating it, so the iterator kept in the entry stays
        // good.
        lru_.splice(lru_.begin(), lru_, found->second.lru);
        return found->second;
    }
    // Eviction runs before the new entry is added, so the page being loaded is never among those
    // let go.
    evictIfFull();
    auto buffer = freshBuffer();
    readStored(std::uint64_t(number) * pageSize_, buffer->data(), pageSize_);
    if (codec_ && number > 0)
        codec_->decode(number, std::span(buffer->data(), pageSize_));
    lru_.push_front(number);
    Entry& entry = cache_[number];
    entry.buffer = std::move(buffer);
    entry.lru = lru_.begin();
    return entry;
}

void PageFile::evictIfFull() {
    // The limit is in pages, and at least 16. The default 32 MiB with 4096-byte pages gives 8192;
    // at that size the cache drops to 6144.
    const std::size_t limit = std::max<std::size_t>(cacheLimit_ / pageSize_, 16);
    if (cache_.size() < limit)
        return;
    // A quarter of the cache goes at once, so that changed pages are written in long runs.
    const std::size_t keep = limit - limit / 4;
    std::vector<std::uint32_t> leaving;
    std::vector<std::uint32_t> toWrite;
    std::size_t left = cache_.size();
    // Walks from the least recently used. Held dirty pages are skipped, so fewer may leave and the
    // cache can stay above its limit.
    for (auto it = lru_.rbegin(); it != lru_.rend() && left > keep; ++it) {
        const Entry& entry = cache_.at(*it);
        // A changed page that a caller still holds may still be changing: keep it.
        if (entry.dirty && entry.buffer.use_count() > 1)
            continue;
        leaving.push_back(*it);
        if (entry.dirty)
            toWrite.push_back(*it);
        --left;
    }
    // Written before anything is erased, as writeBack reads each buffer through cache_.
    writeBack(toWrite);
    for (const std::uint32_t number : leaving) {
        const auto found = cache_.find(number);
        // A buffer nobody else holds serves the next page read: no allocation, no zeroing.
        if (found->second.buffer.use_count() == 1 && spare_.size() < limit / 4)
            spare_.push_back(std::move(found->second.buffer));
        lru_.erase(found->second.lru);
        cache_.erase(found);
    }
}

std::shared_ptr<PageFile::Buffer> PageFile::freshBuffer() {
    if (spare_.empty())
        return std::make_shared<Buffer>(pageSize_);
    auto buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
}

ByteView PageFile::page(std::uint32_t number) {
    const Entry& entry = load(number);
    // The view shares the buffer, so its bytes stay valid after the page leaves the cache.
    return ByteView(entry.buffer->data(), entry.buffer->size(), entry.buffer);
}

std::shared_ptr<PageFile::Buffer> PageFile::writablePage(std::uint32_t number) {
    if (!writable_)
        throw engine::EngineError(engine::ErrorNumber::ReadOnly,
                                  QStringLiteral("The database was opened for reading only."));
    Entry& entry = load(number);
    // The returned pointer raises use_count above 1, which keeps evictIfFull from dropping the
    // changed page while the caller holds it.
    entry.dirty = true;
    return entry.buffer;
}

std::uint32_t PageFile::appendPage() {
    if (!writable_)
        throw engine::EngineError(engine::ErrorNumber::ReadOnly,
                                  QStringLiteral("The database was opened for reading only."));
    // The new page lives only in the cache until written back; fileSize_ is unchanged until then.
    const std::uint32_t number = pageCount_;
    evictIfFull();
    lru_.push_front(number);
    Entry& entry = cache_[number];
    entry.buffer = freshBuffer();
    // Zeroed here because a recycled spare buffer holds an old page's bytes.
    std::fill(entry.buffer->begin(), entry.buffer->end(), std::uint8_t(0));
    entry.dirty = true;
    entry.lru = lru_.begin();
    ++pageCount_;
    return number;
}

void PageFile::encodeForWriting(std::uint32_t number, std::span<std::uint8_t> page) {
    if (page.size() != pageSize_)
        throw std::invalid_argument("a page to write must be one whole page");
    if (codec_ && number > 0)
        codec_->encode(number, page);
}

void PageFile::writeBack(std::vector<std::uint32_t>& numbers) {
    // Ascending, and neighbours in one write: the file grows from its end without holes, and
    // a long table takes a few hundred writes rather than one a page.
    std::sort(numbers.begin(), numbers.end());
    // Runs hold up to 256 pages. Pages 5, 6, 7 and 9 give two writes: three pages at offset 5 ×
    // pageSize, then page 9 alone.
    constexpr std::size_t runPages = 256;
    std::size_t first = 0;
    while (first < numbers.size()) {
        std::size_t end = first + 1;
        while (end < numbers.size() && end - first < runPages &&
               numbers[end] == numbers[end - 1] + 1)
            ++end;
        run_.resize((end - first) * pageSize_);
        for (std::size_t k = first; k < end; ++k) {
            Entry& entry = cache_.at(numbers[k]);
            const std::span<std::uint8_t> page(run_.data() + (k - first) * pageSize_, pageSize_);
            // The page is copied into run_ and encoded there, so the cached buffer stays decoded
            // for later reads.
            std::memcpy(page.data(), entry.buffer->data(), pageSize_);
            encodeForWriting(numbers[k], page);
            entry.dirty = false;
        }
        writeStored(std::uint64_t(numbers[first]) * pageSize_, run_.data(), run_.size());
        first = end;
    }
}

void PageFile::flush() {
    std::vector<std::uint32_t> dirty;
    for (auto& [number, entry] : cache_)
        if (entry.dirty)
            dirty.push_back(number);
    writeBack(dirty);
    // Memory needs no flush or sync; pages written back are already in memory_.
    if (inMemory_)
        return;
    if (!file_.flush())
        throwIo(file_, QStringLiteral("written"));
#ifdef Q_OS_WIN
    // _commit on Windows, fsync elsewhere, so the data reaches the disk and not only the system's
    // cache.
    const int synced = _commit(file_.handle());
#else
    const int synced = ::fsync(file_.handle());
#endif
    if (synced != 0)
        throw engine::EngineError(
            engine::ErrorNumber::CannotOpen,
            QStringLiteral("The file '%1' could not be saved to disk: %2")
                .arg(QFileInfo(file_.fileName()).fileName(), ioReason(errno)));
}

QByteArray PageFile::bytes() {
    flush();
    // Writes back every changed page first; for a file on disk memory_ was never filled, so this
    // gives an empty array.
    return memory_;
}

} // namespace tw::access

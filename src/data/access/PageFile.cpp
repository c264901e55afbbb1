/*
 * Holds a database file's bytes in memory and hands out its pages by number. open reads the whole
 * file and passes the bytes to fromBytes, which keeps them and caches a pointer and size into
 * them. setLayout must run once the page size is known: it fixes the page count and the optional
 * codec that every later page() and encodeForWriting call depends on. With a codec, page() returns
 * a decoded copy that is made once and cached per page; without one, or for page 0, it returns a
 * view straight into the file's bytes.
 */
#include "PageFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace tw::data::access {

// Every damaged-structure error goes through here, so all of them share one error number and one
// wording.
void throwCorrupt(const QString& what) {
    throw EngineError(ErrorNumber::Corrupt,
                      QStringLiteral("The database file is damaged: %1.").arg(what));
}

std::unique_ptr<PageFile> PageFile::open(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EngineError(ErrorNumber::CannotOpen,
                          QStringLiteral("The file '%1' cannot be opened: %2")
                              .arg(QFileInfo(path).fileName(), file.errorString()));
    // The whole file is read at once and the handle let go: nothing of ours stays open on
    // it, and a file that another program shortens later cannot hurt us.
    return fromBytes(file.readAll());
}

std::unique_ptr<PageFile> PageFile::fromBytes(QByteArray bytes) {
    std::unique_ptr<PageFile> pages(new PageFile);
    pages->bytes_ = std::move(bytes);
    // data_ points into bytes_'s own buffer; bytes_ is set only here, so the pointer stays valid
    // for the PageFile's lifetime.
    pages->data_ = reinterpret_cast<const std::uint8_t*>(pages->bytes_.constData());
    pages->size_ = std::size_t(pages->bytes_.size());
    return pages;
}

void PageFile::setLayout(std::size_t pageSize, std::unique_ptr<PageCodec> codec) {
    pageSize_ = pageSize;
    // A trailing partial page is not counted, and the count is capped at 0xFFFFFF. For example, a
    // 10,000-byte file with 4096-byte pages has 2 pages.
    pageCount_ = static_cast<std::uint32_t>(std::min<std::size_t>(size_ / pageSize, 0xFFFFFFu));
    codec_ = std::move(codec);
    // The cache is dropped on every call, because decoded copies made under the old page size or
    // codec would be wrong under the new ones.
    decodedPages_.clear();
    if (codec_)
        decodedPages_.resize(pageCount_);
}

ByteView PageFile::page(std::uint32_t number) {
    if (number >= pageCount_)
        throwCorrupt(QStringLiteral("page %1 lies beyond the end of the file (%2 pages)")
                         .arg(number)
                         .arg(pageCount_));
    // Page 0 is never decoded, matching encodeForWriting, which also leaves page 0 as it is.
    if (codec_ && number > 0)
        return decoded(number);
    return ByteView(data_ + std::size_t(number) * pageSize_, pageSize_);
}

ByteView PageFile::decoded(std::uint32_t number) {
    auto& slot = decodedPages_[number];
    if (!slot) {
        slot = std::make_unique<std::uint8_t[]>(pageSize_);
        // The stored bytes are copied before decoding, so the in-place decode only ever changes
        // the cached copy and whole() still shows the file as stored.
        std::memcpy(slot.get(), data_ + std::size_t(number) * pageSize_, pageSize_);
        codec_->decode(number, std::span(slot.get(), pageSize_));
    }
    return ByteView(slot.get(), pageSize_);
}

void PageFile::encodeForWriting(std::uint32_t number, std::span<std::uint8_t> page) {
    if (page.size() != pageSize_)
        throw std::invalid_argument("a page to write must be one whole page");
    if (codec_ && number > 0)
        codec_->encode(number, page);
}

} // namespace tw::data::access

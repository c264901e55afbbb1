#include "PageFile.h"

#include "Rc4.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tw::data::access {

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
    pages->data_ = reinterpret_cast<const std::uint8_t*>(pages->bytes_.constData());
    pages->size_ = std::size_t(pages->bytes_.size());
    return pages;
}

void PageFile::setLayout(std::size_t pageSize, std::uint32_t encodingKey) {
    pageSize_ = pageSize;
    pageCount_ = static_cast<std::uint32_t>(std::min<std::size_t>(size_ / pageSize, 0xFFFFFFu));
    encodingKey_ = encodingKey;
    decodedPages_.clear();
    if (encodingKey_ != 0)
        decodedPages_.resize(pageCount_);
}

ByteView PageFile::page(std::uint32_t number) {
    if (number >= pageCount_)
        throwCorrupt(QStringLiteral("page %1 lies beyond the end of the file (%2 pages)")
                         .arg(number)
                         .arg(pageCount_));
    if (encodingKey_ != 0 && number > 0)
        return decoded(number);
    return ByteView(data_ + std::size_t(number) * pageSize_, pageSize_);
}

ByteView PageFile::decoded(std::uint32_t number) {
    auto& slot = decodedPages_[number];
    if (!slot) {
        // Each page is encoded on its own with the file's key mixed with the page number.
        const std::uint32_t key = encodingKey_ ^ number;
        const std::uint8_t keyBytes[4] = {
            std::uint8_t(key & 0xFFu), std::uint8_t((key >> 8) & 0xFFu),
            std::uint8_t((key >> 16) & 0xFFu), std::uint8_t((key >> 24) & 0xFFu)};
        slot = std::make_unique<std::uint8_t[]>(pageSize_);
        std::memcpy(slot.get(), data_ + std::size_t(number) * pageSize_, pageSize_);
        Rc4(keyBytes, sizeof keyBytes).apply(slot.get(), pageSize_);
    }
    return ByteView(slot.get(), pageSize_);
}

} // namespace tw::data::access

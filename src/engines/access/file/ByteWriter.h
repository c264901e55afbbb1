#pragma once

#include "engines/access/file/ByteView.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <span>

namespace tw::access {

// The twin of ByteView for the bytes the engine writes: little-endian stores at an offset,
// each checked against the end of the buffer. The offsets come from pages and rows read from
// the file, so one out of range means a misread structure; it becomes a Corrupt error rather
// than a write past the buffer.
class ByteWriter {
  public:
    ByteWriter(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit ByteWriter(std::span<std::uint8_t> bytes) : ByteWriter(bytes.data(), bytes.size()) {}
    explicit ByteWriter(QByteArray& bytes)
        : ByteWriter(reinterpret_cast<std::uint8_t*>(bytes.data()), std::size_t(bytes.size())) {}

    std::size_t size() const { return size_; }

    bool contains(std::size_t offset, std::size_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    void require(std::size_t offset, std::size_t length) const {
        if (!contains(offset, length))
            throwCorrupt(QStringLiteral("a value would be written outside its page or row"));
    }

    void u8(std::size_t offset, std::uint8_t value) const { put(offset, value, 1); }
    void u16(std::size_t offset, std::uint16_t value) const { put(offset, value, 2); }
    void u32(std::size_t offset, std::uint32_t value) const { put(offset, value, 4); }

  private:
    void put(std::size_t offset, std::uint32_t value, std::size_t width) const {
        require(offset, width);
        for (std::size_t k = 0; k < width; ++k)
            data_[offset + k] = std::uint8_t(value >> (8 * k));
    }

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace tw::access

#pragma once

#include "engine/EngineError.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace tw::access {

[[noreturn]] void throwCorrupt(const QString& what);

// A bounds-checked window on bytes read from a file. Every offset and length in an Access
// file is untrusted, so every read goes through here and a bad one becomes a Corrupt error.
// A view of a cached page keeps that page alive, so the cache may evict it meanwhile.
class ByteView {
  public:
    ByteView() = default;
    ByteView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    ByteView(const std::uint8_t* data, std::size_t size, std::shared_ptr<const void> keep)
        : data_(data), size_(size), keep_(std::move(keep)) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::uint8_t* data() const { return data_; }

    bool contains(std::size_t offset, std::size_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    void require(std::size_t offset, std::size_t length) const {
        if (!contains(offset, length))
            throwCorrupt(QStringLiteral("a value lies outside its page or row"));
    }

    std::uint8_t u8(std::size_t offset) const {
        require(offset, 1);
        return data_[offset];
    }
    std::uint16_t u16(std::size_t offset) const {
        require(offset, 2);
        return static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8));
    }
    std::uint32_t u24(std::size_t offset) const {
        require(offset, 3);
        return std::uint32_t(data_[offset]) | (std::uint32_t(data_[offset + 1]) << 8) |
               (std::uint32_t(data_[offset + 2]) << 16);
    }
    std::uint32_t u32(std::size_t offset) const {
        require(offset, 4);
        return std::uint32_t(data_[offset]) | (std::uint32_t(data_[offset + 1]) << 8) |
               (std::uint32_t(data_[offset + 2]) << 16) | (std::uint32_t(data_[offset + 3]) << 24);
    }
    std::uint64_t u64(std::size_t offset) const {
        return std::uint64_t(u32(offset)) | (std::uint64_t(u32(offset + 4)) << 32);
    }
    double f64(std::size_t offset) const {
        const std::uint64_t bits = u64(offset);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    float f32(std::size_t offset) const {
        const std::uint32_t bits = u32(offset);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    ByteView sub(std::size_t offset, std::size_t length) const {
        require(offset, length);
        return ByteView(data_ + offset, length, keep_);
    }

  private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::shared_ptr<const void> keep_;
};

} // namespace tw::access

// A bounded FIFO of bytes kept in one contiguous block, so the pending bytes
// can be handed to a single write() and the consumed front dropped in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class ByteQueue {
public:
    explicit ByteQueue(std::size_t capacity) : capacity_(capacity) { bytes_.reserve(capacity); }

    std::size_t Size() const { return bytes_.size() - head_; }
    bool Empty() const { return Size() == 0; }
    std::size_t Capacity() const { return capacity_; }
    std::size_t Room() const { return Size() >= capacity_ ? 0 : capacity_ - Size(); }
    const std::uint8_t* Data() const { return bytes_.data() + head_; }
    int Front() const { return Empty() ? -1 : bytes_[head_]; }

    void Append(const void* data, std::size_t n) {
        if (n == 0) return;
        Compact();
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
    }
    void Push(std::uint8_t b) {
        if (head_ != 0) Compact();
        bytes_.push_back(b);
    }
    void Prepend(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(head_), p, p + n);
    }
    void Consume(std::size_t n) {
        head_ += n < Size() ? n : Size();
        if (head_ == bytes_.size()) Clear();
    }
    int Pop() {
        int b = Front();
        if (b >= 0) Consume(1);
        return b;
    }
    void Clear() {
        bytes_.clear();
        head_ = 0;
    }

private:
    // Moves the pending bytes to the front once the consumed part dominates,
    // so the block never grows past twice what is pending.
    void Compact() {
        if (head_ == 0 || head_ < Size()) return;
        std::memmove(bytes_.data(), bytes_.data() + head_, Size());
        bytes_.resize(Size());
        head_ = 0;
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0;
    std::size_t capacity_;
};

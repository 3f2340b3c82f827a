// A bounded FIFO of bytes kept in one contiguous block, so the pending bytes
// can be handed to a single write() and the consumed front dropped in place.
// Bytes are added at the end, and only when the end is reached are the
// pending ones moved to the front, so adding a byte is a store and an
// increment. The block is made at the first byte and starts small: an idle
// line (every node's door waiting for a key) holds a few hundred bytes, not
// the capacity. It doubles whenever the pending bytes would fill more than
// half of it, up to twice the capacity, where it stays as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class ByteQueue {
public:
    explicit ByteQueue(std::size_t capacity) : capacity_(capacity) {}

    std::size_t Size() const { return tail_ - head_; }
    bool Empty() const { return tail_ == head_; }
    std::size_t Capacity() const { return capacity_; }
    std::size_t Room() const { return Size() >= capacity_ ? 0 : capacity_ - Size(); }
    const std::uint8_t* Data() const { return block_.get() + head_; }
    int Front() const { return Empty() ? -1 : block_[head_]; }

    void Append(const void* data, std::size_t n) {
        if (n == 0) return;
        MakeRoom(n);
        std::memcpy(block_.get() + tail_, data, n);
        tail_ += n;
    }
    [[gnu::always_inline]] void Push(std::uint8_t b) {
        if (!EndHasRoom()) MakeRoom(1);
        StoreAtEnd(b);
    }
    // Whether a byte fits at the end of the block as it is (StoreAtEnd);
    // otherwise Push moves the pending bytes first.
    bool EndHasRoom() const { return tail_ < blockSize_; }
    void StoreAtEnd(std::uint8_t b) { block_[tail_++] = b; }
    // A byte may be stored at the end (StoreAtEnd) with one comparison while
    // CanStoreAtEnd(): the block has room at its end and the queue holds
    // fewer bytes than the limit (0, the start: never).
    void LimitStores(std::size_t fill) {
        storeFill_ = fill;
        NoteStoreEnd();
    }
    bool CanStoreAtEnd() const { return tail_ < storeEnd_; }
    void Prepend(const void* data, std::size_t n) {
        if (n == 0) return;
        if (n <= head_) {
            head_ -= n;
            NoteStoreEnd();
        } else {
            MakeRoom(n);
            std::memmove(block_.get() + head_ + n, block_.get() + head_, Size());
            tail_ += n;
        }
        std::memcpy(block_.get() + head_, data, n);
    }
    void Consume(std::size_t n) {
        head_ += n < Size() ? n : Size();
        if (head_ == tail_) Clear();
        else NoteStoreEnd();
    }
    int Pop() {
        int b = Front();
        if (b >= 0) Consume(1);
        return b;
    }
    void Clear() {
        head_ = tail_ = 0;
        NoteStoreEnd();
    }

private:
    static constexpr std::size_t kFirstBlock = 512;

    // Makes room for n more bytes at the end: the pending bytes move to the
    // front, into a bigger block when they and n would fill more than half
    // of this one (so that each byte is moved about once on average). At
    // twice the capacity the block grows only when they and n do not fit at
    // all (a burst of telnet answers may pass the capacity).
    [[gnu::noinline]] void MakeRoom(std::size_t n) {
        if (tail_ + n <= blockSize_) return;
        const std::size_t size = Size();
        const std::size_t needed = size + n;
        if (needed <= blockSize_ && (2 * needed <= blockSize_ || blockSize_ >= 2 * capacity_)) {
            std::memmove(block_.get(), block_.get() + head_, size);
        } else {
            std::size_t grown = blockSize_ > 0 ? blockSize_ : kFirstBlock;
            while (grown < 2 * needed) grown *= 2;
            if (needed <= capacity_ && grown > 2 * capacity_) grown = 2 * capacity_;
            std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[grown]);
            if (size > 0) std::memcpy(bigger.get(), block_.get() + head_, size);
            block_ = std::move(bigger);
            blockSize_ = grown;
        }
        head_ = 0;
        tail_ = size;
        NoteStoreEnd();
    }
    // CanStoreAtEnd's bound for tail_: the block's end, or where the queue
    // would hold storeFill_ bytes. Kept here, after every change of head_,
    // the block or the limit.
    void NoteStoreEnd() { storeEnd_ = blockSize_ < head_ + storeFill_ ? blockSize_ : head_ + storeFill_; }

    std::unique_ptr<std::uint8_t[]> block_;
    std::size_t blockSize_ = 0;
    std::size_t head_ = 0, tail_ = 0;
    std::size_t capacity_;
    std::size_t storeFill_ = 0, storeEnd_ = 0;
};

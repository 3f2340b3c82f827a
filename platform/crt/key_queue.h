// The PC keyboard buffer: key codes as the kit reads them, a normal key as
// one byte and an extended key as 0 followed by its scan code.
#pragma once

#include <cstddef>
#include <deque>

class KeyQueue {
public:
    // Room for a generous paste; beyond it keys are dropped, as a full
    // keyboard buffer does.
    static constexpr std::size_t Capacity = 1024;

    void Push(unsigned char ch);
    // Both bytes or none, so a full buffer never leaves half a key.
    void PushExtended(unsigned char scan);
    bool Empty() const { return keys_.empty(); }
    std::size_t Size() const { return keys_.size(); }
    unsigned char Pop();  // 0 when empty
    void Clear() { keys_.clear(); }

private:
    std::deque<unsigned char> keys_;
};

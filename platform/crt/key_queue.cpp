/*
 * Keys leave in the order they came, an extended one over two Pop calls.
 */
#include "platform/crt/key_queue.h"

void KeyQueue::Push(unsigned char ch) {
    if (keys_.size() < Capacity) keys_.push_back(ch);
}

void KeyQueue::PushExtended(unsigned char scan) {
    if (keys_.size() + 2 > Capacity) return;
    keys_.push_back(0);
    keys_.push_back(scan);
}

unsigned char KeyQueue::Pop() {
    // An extended key also begins with 0, so Empty() must be asked first.
    if (keys_.empty()) return 0;
    unsigned char ch = keys_.front();
    keys_.pop_front();
    return ch;
}

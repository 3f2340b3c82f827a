// The line's byte queue starts with no block and grows as bytes come; every
// pattern of use (single bytes, spans, bursts past the capacity, bytes put
// back in front, the front taken in pieces) must give back exactly the bytes
// put in, in order, and answer its size and room as a plain FIFO would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/line/byte_queue.h"

namespace {

// One step of a case: push, append or prepend `count` bytes, or consume
// `count` (`Pop` for a byte taken with Pop).
enum class Op { Push, Store, Append, Prepend, Consume, Pop, Clear };
// Push, Store and Pop handle one byte and Clear the whole queue, whatever count says; the other
// operations use it.
struct Step {
    Op op;
    std::size_t count;
    // All repeats of a step are done before the next step starts: {Op::Append, 300, 200} puts in
    // 60000 bytes in 200 spans.
    int times = 1;
};
// The capacity is what Room is measured against, not a hard end: several cases go beyond it. It
// must be above 3, as the test subtracts 3 from it for the store limit.
struct Case {
    const char* name;
    std::size_t capacity;
    std::vector<Step> steps;
};

// In the second case the size goes 40, 10, 60, 35, 65 and 0, so it passes the capacity of 64 by
// one byte before it is emptied.
const Case Cases[] = {
    {"single bytes up to the capacity and back", 64, {{Op::Push, 1, 64}, {Op::Pop, 1, 64}}},
    {"single bytes through many fills",
     64,
     {{Op::Push, 1, 40},
      {Op::Consume, 30},
      {Op::Push, 1, 50},
      {Op::Consume, 25},
      {Op::Push, 1, 30},
      {Op::Consume, 65}}},
    {"a span larger than the first block", 16384, {{Op::Append, 3000}, {Op::Consume, 1000}, {Op::Append, 9000}}},
    {"the whole capacity as one span, then a byte more", 16384, {{Op::Append, 16384}, {Op::Push, 1}, {Op::Consume, 5}}},
    {"a burst past the capacity",
     1024,
     {{Op::Append, 700}, {Op::Append, 900}, {Op::Append, 3000}, {Op::Consume, 4000}}},
    {"a steady stream with the front taken as it goes", 4096, {{Op::Append, 300, 200}, {Op::Consume, 290, 200}}},
    {"bytes put back in front of an empty queue", 256, {{Op::Prepend, 3}, {Op::Push, 1, 10}, {Op::Prepend, 600}}},
    {"bytes put back after the front was taken",
     256,
     {{Op::Append, 200}, {Op::Consume, 150}, {Op::Prepend, 100}, {Op::Prepend, 100}, {Op::Push, 1, 300}}},
    {"nothing added", 64, {{Op::Append, 0}, {Op::Prepend, 0}, {Op::Consume, 3}, {Op::Pop, 1}}},
    {"cleared and used again", 64, {{Op::Append, 50}, {Op::Clear, 0}, {Op::Push, 1, 70}, {Op::Consume, 10}}},
    {"stores through fills and growth",
     4096,
     {{Op::Store, 1, 5000},
      {Op::Consume, 3000},
      {Op::Store, 1, 3000},
      {Op::Prepend, 10},
      {Op::Store, 1, 100},
      {Op::Consume, 200, 30},
      {Op::Store, 1, 9000}}},
};

TEST(ByteQueue, GivesBackEveryByteInOrderAsItGrows) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        ByteQueue q(c.capacity);
        // Kept below the capacity so that the two bounds can be told apart: with 64, stores end at
        // 61 bytes while Room still answers 3.
        const std::size_t storeLimit = c.capacity - 3;
        q.LimitStores(storeLimit);
        std::deque<std::uint8_t> model;
        // Runs on through the whole case and wraps after 255, so a lost, doubled or swapped byte
        // shows up as a break in the sequence.
        std::uint8_t next = 0;
        auto bytes = [&next](std::size_t n) {
            std::vector<std::uint8_t> v(n);
            for (auto& b : v) b = next++;
            return v;
        };
        for (const Step& s : c.steps) {
            for (int t = 0; t < s.times; ++t) {
                switch (s.op) {
                case Op::Push: {
                    std::uint8_t b = next++;
                    q.Push(b);
                    model.push_back(b);
                    break;
                }
                case Op::Store: {  // the plain push of a line: a store when it may
                    std::uint8_t b = next++;
                    // StoreAtEnd is used just after CanStoreAtEnd has agreed; otherwise Push takes
                    // the byte, and it may grow the queue.
                    if (q.CanStoreAtEnd()) q.StoreAtEnd(b);
                    else q.Push(b);
                    model.push_back(b);
                    break;
                }
                case Op::Append: {
                    auto v = bytes(s.count);
                    // A count of 0 comes here too, and an empty vector's data() may be null.
                    q.Append(v.data(), v.size());
                    model.insert(model.end(), v.begin(), v.end());
                    break;
                }
                case Op::Prepend: {
                    auto v = bytes(s.count);
                    q.Prepend(v.data(), v.size());
                    // The span goes in front as a block, its own first byte foremost, not reversed
                    // as single bytes put in front would be.
                    model.insert(model.begin(), v.begin(), v.end());
                    break;
                }
                case Op::Consume: {
                    q.Consume(s.count);
                    // Consuming more than is there empties the queue, so the model's count is cut
                    // to its size.
                    model.erase(model.begin(), model.begin() + static_cast<long>(std::min(s.count, model.size())));
                    break;
                }
                case Op::Pop: {
                    // -1 lies outside the byte range, so an empty queue can't be mistaken for a
                    // zero byte.
                    int want = model.empty() ? -1 : model.front();
                    EXPECT_EQ(q.Pop(), want);
                    if (!model.empty()) model.pop_front();
                    break;
                }
                case Op::Clear:
                    q.Clear();
                    model.clear();
                    break;
                }
                // Fatal, because the comparison of the contents below reads as many bytes as the
                // model holds.
                ASSERT_EQ(q.Size(), model.size());
                EXPECT_EQ(q.Empty(), model.empty());
                // Beyond the capacity the room is 0; the plain subtraction would wrap to a huge
                // number.
                EXPECT_EQ(q.Room(), model.size() >= c.capacity ? 0 : c.capacity - model.size());
                EXPECT_EQ(q.Front(), model.empty() ? -1 : model.front());
                // Both conditions count: at the limit the answer is no even if the block has
                // space, and below it a full block still says no.
                ASSERT_EQ(q.CanStoreAtEnd(), model.size() < storeLimit && q.EndHasRoom()) << "the store bound";
                if (!model.empty()) {
                    // Data must give the pending bytes in one unbroken stretch from the front,
                    // wherever earlier steps left them.
                    ASSERT_TRUE(std::equal(model.begin(), model.end(), q.Data())) << "the pending bytes differ";
                }
            }
        }
    }
}

}  // namespace

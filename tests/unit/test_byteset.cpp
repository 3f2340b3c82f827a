// ByteSet's scan looks at sixteen or eight bytes at a time; it must find
// exactly the byte a look at every byte finds, for every set the kit scans
// with.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "kit/util/byteset.h"

namespace {

std::size_t FirstByLooking(const ByteSet& set, const std::string& text, std::size_t from) {
    while (from < text.size() && !set.Has(static_cast<unsigned char>(text[from]))) ++from;
    return from;
}

TEST(ByteSet, FindsWhatALookAtEveryByteFinds) {
    const struct {
        const char* name;
        ByteSet set;
    } sets[] = {
        {"expansion: @ : Ctrl-A", {'@', ':', 1}},
        {"line end: CR Ctrl-Z", {13, 26}},
        {"display run end: LF ESC", {10, 27}},
        {"ANSI: ESC and BEL to CR", {27, 7, 8, 9, 10, 11, 12, 13}},
        {"high bytes", {0xFF, 0x80, 0xC4}},
        {"more large bytes than the word test takes", {200, 201, 202, 203, 5}},
        {"zero", {0}},
        {"printable and high bytes beside a control", {' ', '~', 0xC4, 31}},
        {"more printable bytes than the word test takes", {'0', '9', ';', 'm'}},
    };
    std::mt19937 rng(7);
    for (const auto& s : sets) {
        SCOPED_TRACE(s.name);
        for (int round = 0; round < 20000; ++round) {
            // Mostly text, with every byte value now and then.
            std::string text(rng() % 72, ' ');
            for (char& c : text) c = static_cast<char>(rng() % 4 == 0 ? rng() : 32 + rng() % 90);
            const std::size_t from = rng() % (text.size() + 2);
            ASSERT_EQ(s.set.FindFirst(text, from), FirstByLooking(s.set, text, std::min(from, text.size())))
                << "text of " << text.size() << " from " << from;
        }
    }
}

}  // namespace

// The text, number, date and time formats every part of the system prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <string>

#include "kit/util/move_bytes.h"
#include "kit/util/text.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace {

constexpr std::int32_t NoTime = 2147483647;

TEST(TextToInt, Syntax) {
    struct Case {
        const char* text;
        std::int16_t value;
    } cases[] = {
        {"12", 12},        {" 12", 12},        {"   +12", 12},    {"-12", -12},      {"$1F", 31},
        {"$1f", 31},       {"-$10", -16},      {"", 0},           {"12 ", 0},        {"1.5", 0},
        {"abc", 0},        {"+", 0},           {"$", 0},          {"-", 0},          {"1 2", 0},
        {"70000", 4464},   {"-70000", -4464},  {"65535", -1},     {"32768", -32768}, {"2147483647", -1},
        {"2147483648", 0}, {"-2147483648", 0}, {"$7FFFFFFF", -1}, {"$80000000", 0},  {"\t12", 0},
        {"0012", 12},
    };
    for (const Case& c : cases) EXPECT_EQ(TextToInt(Str255(c.text)), c.value) << '"' << c.text << '"';
}

TEST(TextToLong, ValueOrNotANumber) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"70000", true, 70000},
        {"-2147483648", true, INT32_MIN},
        {"2147483647", true, INT32_MAX},
        {"2147483648", false, 0},
        {"$FF", true, 255},
        {" -$7FFFFFFF", true, -INT32_MAX},
        {"x", false, 0},
        {"", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        std::int32_t v = 12345;
        EXPECT_EQ(TextToLong(Str255(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(NumberText, Widths) {
    EXPECT_EQ(IntToText(7, 3).str(), "  7");
    EXPECT_EQ(IntToText(1234, 3).str(), "1234");
    EXPECT_EQ(IntToText(-5, 0).str(), "-5");
    EXPECT_EQ(IntToText(-32768, 0).str(), "-32768");
    EXPECT_EQ(IntToText(5, -3).str(), "5");
    EXPECT_EQ(LongToText(-2147483647 - 1, 12).str(), " -2147483648");
    EXPECT_EQ(LongToText(1, 300).size(), 255u);
    EXPECT_EQ(TwoDigits(0).str(), "00");
    EXPECT_EQ(TwoDigits(7).str(), "07");
    EXPECT_EQ(TwoDigits(12).str(), "12");
    EXPECT_EQ(TwoDigits(100).str(), "100");
}

TEST(RealToText, RoundsHalvesAwayFromZero) {
    struct Case {
        double value;
        int width;
        const char* text;
    } cases[] = {
        {0.0, 0, "0"},
        {2.5, 0, "3"},
        {3.5, 0, "4"},
        {-2.5, 0, "-3"},
        {-0.4, 0, "0"},
        {1234.49, 6, "  1234"},
        {1536000.0, 0, "1536000"},
        {1e15, 0, "1000000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(RealToText(c.value, c.width).str(), c.text) << c.value;
}

TEST(TextHelpers, FitWordsBackslashCase) {
    Str255 long25("abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(FitText(long25, 20, false).str(), "abcdefghijklmnopqrst");
    EXPECT_EQ(FitText(Str255("abc"), 5, true).str(), "abc  ");
    EXPECT_EQ(FitText(Str255("abc"), 5, false).str(), "abc");
    EXPECT_EQ(FitText(Str255("abc"), 0, true).str(), "");

    struct WordCase {
        const char* text;
        int n;
        const char* word;
    } words[] = {
        {"  alpha beta", 2, "beta"},
        {"  alpha beta", 3, ""},
        {"  alpha beta", 1, "alpha"},
        {"a   b  c ", 3, "c"},
        {"", 1, ""},
        {"   ", 1, ""},
    };
    for (const WordCase& w : words) EXPECT_EQ(NthWord(Str255(w.text), w.n).str(), w.word) << w.text << " " << w.n;

    EXPECT_EQ(StripBackslash(Str255("C:\\BBS\\")).str(), "C:\\BBS");
    EXPECT_EQ(StripBackslash(Str255("C:\\BBS")).str(), "C:\\BBS");
    EXPECT_EQ(StripBackslash(Str255("\\")).str(), "");
    EXPECT_EQ(StripBackslash(Str255("C:\\\\")).str(), "C:\\");

    EXPECT_EQ(UpperCase(Str255("abc xyz 09 \x84")).str(), "ABC XYZ 09 \x84");
}

// MoveBytes moves short runs inline: every length up to past its inline
// limit, into a separate block and overlapping its source either way, must
// leave what memmove leaves; CopyBytes the same into a separate block.
TEST(TextHelpers, MoveBytesMovesAsMemmove) {
    for (std::size_t n = 0; n <= 40; ++n) {
        for (int shift : {-100, -5, -1, 0, 1, 5, 100}) {
            for (bool copy : {false, true}) {
                if (copy && (shift > -100 && shift < 100)) continue;
                unsigned char mine[256], theirs[256];
                for (int i = 0; i < 256; ++i) mine[i] = theirs[i] = static_cast<unsigned char>(i * 7 + 3);
                const std::size_t from = 110, to = static_cast<std::size_t>(110 + shift);
                if (copy) CopyBytes(mine + to, mine + from, n);
                else MoveBytes(mine + to, mine + from, n);
                std::memmove(theirs + to, theirs + from, n);
                ASSERT_EQ(0, std::memcmp(mine, theirs, sizeof mine))
                    << n << " bytes, shifted " << shift << (copy ? ", copied" : ", moved");
            }
        }
    }
}

// EqualsUpperCase folds a word of eight characters at a time, a text
// shorter than eight in one word (of one to three bytes, or of two words of
// four that overlap): every byte value, at every place of texts of each of
// those lengths and on both sides of a word's length, must compare as
// UpperCase folds it ("@" and "[" beside the letters, high bytes unfolded).
TEST(TextHelpers, EqualsUpperCaseFoldsAsUpperCase) {
    for (std::size_t length : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 16u, 17u}) {
        for (std::size_t at = 0; at < length; ++at) {
            for (int b = 0; b < 256; ++b) {
                std::string text(length, 'q');
                text[at] = static_cast<char>(b);
                const std::string upper = UpperCase(Str255(text)).str();
                ASSERT_TRUE(EqualsUpperCase(text, upper)) << length << " " << at << " " << b;
                for (int other : {b ^ 0x20, b + 1}) {
                    std::string changed = upper;
                    changed[at] = static_cast<char>(other);
                    if (changed == upper) continue;
                    ASSERT_FALSE(EqualsUpperCase(text, changed)) << length << " " << at << " " << b;
                }
            }
        }
    }
    EXPECT_FALSE(EqualsUpperCase("abc", "AB"));
    EXPECT_TRUE(EqualsUpperCase("", ""));
}

TEST(ElapsedSeconds, WholeMinutesFromStartToNow) {
    struct Case {
        const char* start;
        const char* now;
        std::int32_t seconds;
    } cases[] = {
        {"10:00:30", "10:05:10", 300},
        {"10:00:00", "10:00:00", 0},
        {"10:00:59", "10:00:00", 0},    // the seconds of start do not count
        {"23:58:10", "00:01:10", 180},  // across midnight
        {"00:00:00", "23:59:00", 1439 * 60},
        {"10:00:01", "09:59:01", 1439 * 60},
        {"10:00:0", "10:05:10", NoTime},
        {"10:00:00", "10:05:100", NoTime},
        {"", "", NoTime},
        // Texts no clock shows would never be reached minute by minute.
        {"25:00:59", "10:00:59", NoTime},
        {"10:00:00", "24:00:00", NoTime},
        {"10:00:00", "ab:cd:ef", NoTime},
        {"ab:cd:ef", "10:00:00", 600 * 60},  // garbled digits count as 0, so this start is 00:00
        {"10:00:00", "10:61:00", NoTime},
        // A start no clock shows is walked from where its first step lands.
        {"$F:00:00", "16:00:00", 60 * 60},  // "$F" is hour 15
        {"30:00:00", "30:05:00", 300},      // past the day, the hours still count up
        {"12:3x:56", "12:3x:56", 0},        // no step is needed to a now equal to start
        {"12:34:00", "12:3x:00", NoTime},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElapsedSeconds(Str255(c.start), Str255(c.now)), c.seconds) << c.start << " -> " << c.now;
}

// Every pair of minutes of the day (sampled) counts forward, the seconds of
// now carried, across every hour and midnight boundary.
TEST(ElapsedSeconds, ForwardMinutesAllRoundTheClock) {
    auto text = [](int minute, int second) {
        char buf[40];  // room for any int, so the compiler sees no truncation
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", minute / 60, minute % 60, second);
        return Str255(buf);
    };
    for (int from = 0; from < 1440; from += 7)
        for (int to = 0; to < 1440; to += 11)
            ASSERT_EQ(ElapsedSeconds(text(from, 59), text(to, 1)), ((to - from + 1440) % 1440) * 60)
                << from << " -> " << to;
    EXPECT_EQ(ElapsedSeconds(Str255("23:59:00"), Str255("00:00:00")), 60);
    // Separators that differ from now's are walked minute by minute.
    EXPECT_EQ(ElapsedSeconds(Str255("10-00-00"), Str255("10:05:00")), 300);
}

TEST(ClockTexts, FromTheTestClock) {
    struct Case {
        DosDateTime t;
        const char* time;
        const char* shortTime;
        const char* date;
    } cases[] = {
        {{1999, 12, 31, 23, 59, 58, 0}, "23:59:58", "23:59", "12-31-99"},
        {{2000, 1, 1, 0, 0, 0, 0}, "00:00:00", "00:00", "01-01-00"},
        {{1996, 3, 5, 7, 8, 9, 0}, "07:08:09", "07:08", "03-05-96"},
        {{2003, 11, 20, 12, 30, 0, 0}, "12:30:00", "12:30", "11-20-03"},
    };
    for (const Case& c : cases) {
        DosSetTestClock(c.t, 1e-9);  // stands still for the test
        EXPECT_EQ(TimeText().str(), c.time);
        EXPECT_EQ(ShortTimeText().str(), c.shortTime);
        EXPECT_EQ(DateText().str(), c.date);
    }
}

}  // namespace

// Code page 437 and UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/cp437.h"

namespace {

// Pins the conversions between code page 437 bytes, Unicode code points and UTF-8 with tables of
// input and expected output. The malformed sequences go through Decode, which feeds a Utf8Decoder
// byte by byte and gathers what it reports. The substitutes checked are -1 from UnicodeToCp437,
// '?' in a converted string, and U+FFFD from the decoder and from AppendUtf8.
TEST(Cp437, GlyphTable) {
    struct Case {
        unsigned char byte;
        char32_t unicode;
    } cases[] = {
        {0x00, 0x0000}, {0x01, 0x263A}, {0x03, 0x2665}, {0x0D, 0x266A}, {0x1B, 0x2190}, {0x1F, 0x25BC}, {0x20, 0x0020},
        {0x41, 0x0041}, {0x7E, 0x007E}, {0x7F, 0x2302}, {0x80, 0x00C7}, {0x9E, 0x20A7}, {0xB3, 0x2502}, {0xC4, 0x2500},
        {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xE6, 0x00B5}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
    };
    for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.unicode) << int(c.byte);
}

TEST(Cp437, EveryByteComesBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<unsigned char>(b))), b);
        all += static_cast<char>(b);
    }
    // The string starts with a zero byte, so both conversions must go by its length and not stop
    // at the first NUL.
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
}

// Two code points may lead to one byte: U+03B2 gives 0xE1, although that byte converts to U+00DF,
// so this direction is not a plain inverse of the glyph table.
TEST(Cp437, FromUnicode) {
    struct Case {
        char32_t unicode;
        int byte;
    } cases[] = {
        {0x0001, 0x01}, {0x001B, 0x1B}, {0x007F, 0x7F}, {0x03B2, 0xE1}, {0x03BC, 0xE6},
        {0x20AC, -1},   {0x4E2D, -1},   {0x1F600, -1},  {0x00E9, 0x82},
    };
    for (const Case& c : cases) EXPECT_EQ(UnicodeToCp437(c.unicode), c.byte) << std::hex << unsigned(c.unicode);
    EXPECT_EQ(Utf8ToCp437("caf\xC3\xA9 \xE2\x82\xAC \xE2\x96\xA0"), "caf\x82 ? \xFE");
    EXPECT_EQ(Utf8ToCp437("\xC3"
                          "A\xE2\x96"),
              "?A?");
    EXPECT_EQ(Cp437ToUtf8("\xC4\xC4\x01"), "\xE2\x94\x80\xE2\x94\x80\xE2\x98\xBA");
}

std::vector<char32_t> Decode(const std::string& bytes) {
    Utf8Decoder dec;
    std::vector<char32_t> out;
    for (char b : bytes) {
        char32_t u;
        // Feed reports at most one code point per byte. When 'A' cuts C3 short, the 'A' takes that
        // place and no U+FFFD appears; when C3 cuts E2 96 short, C3 completes nothing itself, so
        // U+FFFD is reported there.
        if (dec.Feed(static_cast<unsigned char>(b), u)) out.push_back(u);
    }
    return out;
}

TEST(Utf8Decoder, WellFormedAndMalformed) {
    using V = std::vector<char32_t>;
    constexpr char32_t R = 0xFFFD;
    struct Case {
        std::string bytes;
        V chars;
    } cases[] = {
        {"A", {0x41}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x96\xA0", {0x25A0}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\x80", {R}},              // a stray continuation byte
        {"\xC0\x80", {R, R}},       // an impossible lead, then a stray
        {"\xE0\x80\x80", {R}},      // overlong
        {"\xED\xA0\x80", {R}},      // a surrogate
        {"\xF4\x90\x80\x80", {R}},  // beyond U+10FFFF
        {"\xF5", {R}},
        {"\xC3"
         "A",
         {0x41}},                         // cut short by ASCII: the ASCII byte is kept
        {"\xE2\x96\xC3\xA9", {R, 0xE9}},  // cut short by a new sequence
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.chars);
}

// 0x7FF and 0x800 straddle the step from two bytes to three; a surrogate and a value past 0x10FFFF
// become EF BF BD, which is U+FFFD.
TEST(Utf8Encode, RangesAndInvalid) {
    struct Case {
        char32_t u;
        std::string bytes;
    } cases[] = {
        {0x41, "A"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendUtf8(out, c.u);
        EXPECT_EQ(out, c.bytes) << std::hex << unsigned(c.u);
    }
}

}  // namespace

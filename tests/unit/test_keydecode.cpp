// Terminal key sequences to PC key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crt/keydecode.h"

namespace {

using Keys = std::vector<unsigned char>;

// A PC extended key is two bytes, a zero and then the scan code, so Ext(0x3B) stands for {0, 0x3B}
// in the decoder's output.
Keys Ext(unsigned char scan) { return {0, scan}; }

// Splices the lists end to end in the order given. A plain initializer list cannot take in the two
// bytes of an Ext() result, so cases that mix extended keys with characters are built here:
// Cat({{0x1B}, Ext(0x48)}) gives {0x1B, 0, 0x48}.
Keys Cat(std::initializer_list<Keys> parts) {
    Keys out;
    for (const Keys& k : parts) out.insert(out.end(), k.begin(), k.end());
    return out;
}

// All bytes at once, then the escape timeout.
Keys Whole(const std::string& bytes) {
    KeyDecoder d;
    Keys out;
    d.Feed(bytes, 0, out);
    // Without this call a sequence that could still grow, such as a lone Esc or Esc O, would stay
    // in the decoder and be missing from the result.
    d.Expire(KeyDecoder::EscapeTimeoutMs, out);
    return out;
}

// One byte a millisecond, then the escape timeout.
Keys ByteByByte(const std::string& bytes) {
    KeyDecoder d;
    Keys out;
    std::int64_t t = 0;
    // Each byte arrives in its own Feed, so the decoder has to keep an unfinished sequence from
    // one call to the next. The post-increment leaves t one past the last byte's time: three bytes
    // go in at 0, 1 and 2, and Expire below runs at 3 plus the timeout.
    for (char b : bytes) d.Feed(std::string(1, b), t++, out);
    d.Expire(t + KeyDecoder::EscapeTimeoutMs, out);
    return out;
}

struct Case {
    const char* name;
    // A std::string and not a char pointer, because the NUL case holds a zero byte inside its text
    // and gives its length explicitly.
    std::string bytes;
    Keys keys;
};

TEST(KeyDecoderTest, SequencesToPcKeys) {
    // Some literals are split after the escape because a hex escape takes in every hex digit that
    // follows: "\x1ba" would be read as one number and not as Esc and the letter a. An empty key
    // list means that the bytes are consumed and nothing is typed.
    const std::vector<Case> cases = {
        {"F1 SS3", "\x1bOP", Ext(0x3B)},
        {"F4 SS3", "\x1bOS", Ext(0x3E)},
        {"F1 VT220", "\x1b[11~", Ext(0x3B)},
        {"F3 Linux console", "\x1b[[C", Ext(0x3D)},
        {"F5", "\x1b[15~", Ext(0x3F)},
        {"F6", "\x1b[17~", Ext(0x40)},
        {"F10", "\x1b[21~", Ext(0x44)},
        {"Shift-F1", "\x1b[1;2P", Ext(0x54)},
        {"Shift-F10", "\x1b[21;2~", Ext(0x5D)},
        {"Ctrl-F1", "\x1b[1;5P", Ext(0x5E)},
        {"Ctrl-F5", "\x1b[15;5~", Ext(0x62)},
        {"Ctrl-F10", "\x1b[21;5~", Ext(0x67)},
        {"Alt-F1", "\x1b[1;3P", Ext(0x68)},
        {"Alt-F2 as Esc prefix", "\x1b\x1bOQ", Ext(0x69)},
        {"Alt-F10", "\x1b[21;3~", Ext(0x71)},
        {"old xterm Shift-F3", "\x1bO2R", Ext(0x56)},
        {"Up", "\x1b[A", Ext(0x48)},
        {"Down SS3", "\x1bOB", Ext(0x50)},
        {"Right", "\x1b[C", Ext(0x4D)},
        {"Left", "\x1b[D", Ext(0x4B)},
        {"PgUp", "\x1b[5~", Ext(0x49)},
        {"PgDn", "\x1b[6~", Ext(0x51)},
        {"Home", "\x1b[H", Ext(0x47)},
        {"Home VT220", "\x1b[1~", Ext(0x47)},
        {"End", "\x1bOF", Ext(0x4F)},
        {"End VT220", "\x1b[4~", Ext(0x4F)},
        {"Ins", "\x1b[2~", Ext(0x52)},
        {"Del", "\x1b[3~", Ext(0x53)},
        {"Shift-Tab", "\x1b[Z", Ext(0x0F)},
        {"Alt-Q", "\x1bq", Ext(0x10)},
        {"Alt-P", "\x1bp", Ext(0x19)},
        {"Alt-A",
         "\x1b"
         "a",
         Ext(0x1E)},
        {"Alt-S upper case", "\x1bS", Ext(0x1F)},
        {"Alt-L", "\x1bl", Ext(0x26)},
        {"Alt-Z", "\x1bz", Ext(0x2C)},
        {"Alt-M", "\x1bm", Ext(0x32)},
        {"Alt-1",
         "\x1b"
         "1",
         Ext(0x78)},
        {"Alt-9",
         "\x1b"
         "9",
         Ext(0x80)},
        {"Alt-0",
         "\x1b"
         "0",
         Ext(0x81)},
        {"Enter CR", "\r", {0x0D}},
        {"Enter LF", "\n", {0x0D}},
        {"keypad Enter", "\x1bOM", {0x0D}},
        {"Backspace DEL", "\x7f", {0x08}},
        {"Backspace BS", "\b", {0x08}},
        {"Tab", "\t", {0x09}},
        {"Ctrl-X stays a control key", "\x18", {0x18}},
        {"plain text", "ok!", {'o', 'k', '!'}},
        {"lone Esc", "\x1b", {0x1B}},
        {"Esc Esc", "\x1b\x1b", {0x1B, 0x1B}},
        {"Esc then a key sequence", "\x1b\x1b[A", Cat({{0x1B}, Ext(0x48)})},
        {"Alt-O alone", "\x1bO", Ext(0x18)},
        {"Esc [ alone", "\x1b[", {0x1B, '['}},
        {"unknown modified key swallowed",
         "\x1b[1;6P"
         "a",
         {'a'}},
        {"modified arrow swallowed", "\x1b[1;5A", {}},
        {"bracketed paste marks swallowed", "\x1b[200~hi\x1b[201~", {'h', 'i'}},
        {"NUL dropped", std::string("a\0b", 3), {'a', 'b'}},
        {"UTF-8 to code page 437", "\xc3\xa9\xe2\x96\x91", {0x82, 0xB0}},
        {"unmappable dropped", "x\xe2\x82\xacy", {'x', 'y'}},
        {"control glyph not typed as a Ctrl key", "\xe2\x98\xba", {}},
        {"broken UTF-8 then ASCII",
         "\xc3"
         "a",
         {'a'}},
        {"keys in a row", "\x1bOP\x1b[Ax\r", Cat({Ext(0x3B), Ext(0x48), {'x', 0x0D}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same keys must come out however the bytes are cut up, so every case runs both ways.
        // A failure in the second check alone points at the handling of partial sequences.
        EXPECT_EQ(Whole(c.bytes), c.keys);
        EXPECT_EQ(ByteByByte(c.bytes), c.keys);
    }
}

// Tests the table lookup by itself, with no decoder and no clock. For a complete match the length
// counts the sequence's own bytes only, so Esc O P followed by x still gives 3. A partial match
// normally has length 0, but Esc O has 2, because those two bytes are already a key (Alt-O) if
// nothing more comes.
TEST(KeyDecoderTest, LookupAnswersCompletePartialOrNone) {
    struct LookupCase {
        std::string buffer;
        KeyMatch match;
        std::size_t length;
    };
    const LookupCase cases[] = {
        {"\x1bOP", KeyMatch::Complete, 3},    {"\x1bOPx", KeyMatch::Complete, 3},
        {"\x1b", KeyMatch::Partial, 0},       {"\x1bO", KeyMatch::Partial, 2},  // Alt-O unless more comes
        {"\x1b[1", KeyMatch::Partial, 0},     {"\x1b[15;", KeyMatch::Partial, 0},
        {"\x1b[1;6P", KeyMatch::Complete, 6},  // known shape, no PC key
        {"\x1b!", KeyMatch::None, 0},         {"\x1b\x01", KeyMatch::None, 0},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.buffer));
        KeyLookup r = LookupKeySequence(c.buffer);
        EXPECT_EQ(r.match, c.match);
        EXPECT_EQ(r.length, c.length);
    }
}

TEST(KeyDecoderTest, LoneEscWaitsForTheTimeout) {
    KeyDecoder d;
    Keys out;
    // With nothing held back there is no deadline, and -1 says so.
    EXPECT_EQ(d.TimeoutMs(0), -1);
    d.Feed("\x1b", 100, out);
    EXPECT_TRUE(out.empty());
    // The time left counts from when the Esc was fed: at 110, ten of the milliseconds since 100
    // are used up.
    EXPECT_EQ(d.TimeoutMs(110), KeyDecoder::EscapeTimeoutMs - 10);
    // One millisecond early must release nothing. The next Expire, at exactly the timeout, must
    // release the Esc, so the limit itself counts as expired.
    d.Expire(100 + KeyDecoder::EscapeTimeoutMs - 1, out);
    EXPECT_TRUE(out.empty());
    d.Expire(100 + KeyDecoder::EscapeTimeoutMs, out);
    EXPECT_EQ(out, Keys{0x1B});
    EXPECT_EQ(d.TimeoutMs(200), -1);
    // A sequence that goes on in time is one key.
    out.clear();
    // The two pieces join to Esc [15~, which is F5. No Expire is needed, since the final byte
    // completes the sequence.
    d.Feed("\x1b[1", 300, out);
    d.Feed("5~", 310, out);
    EXPECT_EQ(out, Ext(0x3F));
    // Esc, then a letter after the timeout: two keys, not Alt.
    out.clear();
    d.Feed("\x1b", 400, out);
    // Expire has to run before the q is fed. It empties the decoder, so the q finds no Esc to join
    // and does not become Alt-Q.
    d.Expire(400 + KeyDecoder::EscapeTimeoutMs, out);
    d.Feed("q", 500, out);
    EXPECT_EQ(out, (Keys{0x1B, 'q'}));
}

TEST(KeyDecoderTest, RunawaySequenceIsNotWaitedFor) {
    KeyDecoder d;
    Keys out;
    // A hundred digits never reach a final byte. Waiting() is asked straight after Feed, with no
    // Expire between, so the decoder must give up because of the bytes alone and not because of
    // the clock.
    d.Feed("\x1b[" + std::string(100, '1'), 0, out);
    EXPECT_FALSE(d.Waiting());
}

}  // namespace

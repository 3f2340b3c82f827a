#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/line/telnet_codec.h"

namespace {

const std::string IAC = "\xFF", DO = "\xFD", DONT = "\xFE", WILL = "\xFB", WONT = "\xFC", SB = "\xFA", SE = "\xF0",
                  NOP = "\xF1";
const std::string ECHO_ = "\x01", SGA = "\x03", TTYPE = "\x18", NAWS = "\x1F", NEW_ENVIRON = "\x27";
const std::string NUL(1, '\0');

struct Decoded {
    std::string data, replies;
};

Decoded Feed(TelnetCodec& codec, const std::vector<std::string>& chunks) {
    Decoded out;
    for (const std::string& c : chunks)
        codec.Decode(reinterpret_cast<const std::uint8_t*>(c.data()), c.size(), out.data, out.replies);
    return out;
}

Decoded FeedBytewise(TelnetCodec& codec, const std::vector<std::string>& chunks) {
    std::vector<std::string> bytes;
    for (const std::string& c : chunks)
        for (char b : c) bytes.emplace_back(1, b);
    return Feed(codec, bytes);
}

struct DecodeCase {
    const char* name;
    std::vector<std::string> chunks;
    std::string data;
    std::string replies;
};

TEST(TelnetCodec, DecodesTheCallersBytes) {
    const DecodeCase cases[] = {
        {"plain text", {"hello"}, "hello", ""},
        {"IAC IAC is FFh",
         {"a" + IAC + IAC + "b"},
         "a\xFF"
         "b",
         ""},
        {"IAC IAC split over reads",
         {"a" + IAC, IAC + "b"},
         "a\xFF"
         "b",
         ""},
        {"command split over reads", {"x" + IAC, NOP + "y"}, "xy", ""},
        {"CR NUL is one CR", {"a\r" + NUL + "b"}, "a\rb", ""},
        {"CR LF is one CR", {"a\r\nb"}, "a\rb", ""},
        {"CR then LF in the next read", {"a\r", "\nb"}, "a\rb", ""},
        {"CR CR LF keeps both CRs", {"\r\r\n"}, "\r\r", ""},
        {"lone LF and NUL stay", {"\n" + NUL}, "\n" + NUL, ""},
        {"command between CR and LF", {"\r" + IAC + NOP + "\n"}, "\r", ""},
        {"unknown DO refused", {IAC + DO + NEW_ENVIRON}, "", IAC + WONT + NEW_ENVIRON},
        {"unknown WILL refused", {IAC + WILL + NEW_ENVIRON}, "", IAC + DONT + NEW_ENVIRON},
        {"DO ECHO accepted", {IAC + DO + ECHO_}, "", IAC + WILL + ECHO_},
        {"WILL ECHO refused: we echo", {IAC + WILL + ECHO_}, "", IAC + DONT + ECHO_},
        {"WONT of an option that is off needs no answer", {IAC + WONT + NEW_ENVIRON}, "", ""},
        {"negotiation split over reads", {IAC, DO, NEW_ENVIRON + "z"}, "z", IAC + WONT + NEW_ENVIRON},
        {"NAWS subnegotiation is not data",
         {"a" + IAC + SB + NAWS + NUL + "\x50" + NUL + "\x18" + IAC + SE + "b"},
         "ab",
         ""},
        {"unknown subnegotiation ignored", {IAC + SB + NEW_ENVIRON + "xyz" + IAC + SE + "ok"}, "ok", ""},
    };
    for (const DecodeCase& c : cases) {
        TelnetCodec whole, bytewise;
        Decoded a = Feed(whole, c.chunks), b = FeedBytewise(bytewise, c.chunks);
        EXPECT_EQ(a.data, c.data) << c.name;
        EXPECT_EQ(a.replies, c.replies) << c.name;
        EXPECT_EQ(b.data, c.data) << c.name << " (byte by byte)";
        EXPECT_EQ(b.replies, c.replies) << c.name << " (byte by byte)";
    }
}

TEST(TelnetCodec, ReadsWindowSizeAndTerminalType) {
    TelnetCodec codec;
    std::string offer;
    codec.Offer(offer);
    // NAWS 255 x 24: the FFh of the width arrives doubled.
    Decoded d = FeedBytewise(codec, {IAC + WILL + NAWS, IAC + SB + NAWS + NUL + IAC + IAC + NUL + "\x18" + IAC + SE});
    EXPECT_EQ(codec.Columns(), 255);
    EXPECT_EQ(codec.Rows(), 24);
    EXPECT_EQ(d.replies, "");  // the peer agreed to what we asked: nothing to answer

    d = Feed(codec, {IAC + WILL + TTYPE});
    EXPECT_EQ(d.replies, IAC + SB + TTYPE + "\x01" + IAC + SE);  // SEND
    Feed(codec, {IAC + SB + TTYPE + NUL + "ANSI" + IAC + SE});
    EXPECT_EQ(codec.TerminalType(), "ANSI");
}

TEST(TelnetCodec, OfferAndOutputEscaping) {
    TelnetCodec codec;
    std::string offer;
    codec.Offer(offer);
    EXPECT_EQ(offer, IAC + WILL + ECHO_ + IAC + WILL + SGA + IAC + DO + NAWS + IAC + DO + TTYPE);

    const std::string text =
        "a\xFF\xFF"
        "b\r\nc\rd";
    std::string out;
    codec.Encode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), out);
    EXPECT_EQ(out, "a" + IAC + IAC + IAC + IAC + "b\r\nc\r" + NUL + "d");

    // What one codec encodes, another decodes back to the same bytes.
    TelnetCodec peer;
    Decoded back = Feed(peer, {out});
    EXPECT_EQ(back.data,
              "a\xFF\xFF"
              "b\rc\rd");  // CR LF and CR NUL arrive as the caller's Enter
}

// A line hands a byte on by itself when TakeAsIs says it may and through
// Encode otherwise; the wire is the same as the whole text encoded at once.
TEST(TelnetCodec, BytesTakenAsTheyAreEncodeAsTheWholeText) {
    const std::string texts[] = {
        "plain", "a\r\nb", "a\rb", "\r\r\n", "\r\r", "\r\xFF", "\xFF\r\n\xFF\xFF", "end\r", "\n\r\n\n\r" + NUL,
    };
    for (const std::string& text : texts) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        TelnetCodec whole, bytes;
        std::string want, got;
        whole.Encode(p, text.size(), want);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (bytes.Output().TakeAsIs(p[i])) got += text[i];
            else bytes.Encode(p + i, 1, got);
        }
        // What each owes after the last byte shows in the next one's form.
        const std::uint8_t next = 'z';
        whole.Encode(&next, 1, want);
        bytes.Encode(&next, 1, got);
        EXPECT_EQ(got, want) << testing::PrintToString(text);
    }
}

TEST(TelnetCodec, HugeSubnegotiationIsDroppedUpToItsEnd) {
    TelnetCodec codec;
    std::string sb = IAC + SB + NAWS + std::string(1 << 20, 'x') + IAC + IAC + "yy" + IAC + SE;
    // In the pieces a line reads it in.
    std::vector<std::string> chunks{"a"};
    for (std::size_t i = 0; i < sb.size(); i += 4096) chunks.push_back(sb.substr(i, 4096));
    chunks.push_back("b" + IAC + IAC);
    Decoded d = Feed(codec, chunks);
    ASSERT_EQ(d.data.size(), 3u);  // not the megabyte
    EXPECT_EQ(d.data, "ab\xFF");
    EXPECT_EQ(codec.Columns(), 0);

    // Still in step afterwards: a later negotiation is answered normally.
    d = Feed(codec, {IAC + DO + NEW_ENVIRON + "c"});
    EXPECT_EQ(d.data, "c");
    EXPECT_EQ(d.replies, IAC + WONT + NEW_ENVIRON);
}

// Two of our codecs talking to each other settle after a few exchanges, and
// a peer that keeps asking for a refused option gets exactly one answer per
// request, never more.
TEST(TelnetCodec, NegotiationCannotLoop) {
    TelnetCodec a, b;
    std::string toB, toA;
    a.Offer(toB);
    b.Offer(toA);
    int rounds = 0;
    while ((!toA.empty() || !toB.empty()) && rounds < 20) {
        Decoded atA = Feed(a, {toA}), atB = Feed(b, {toB});
        EXPECT_EQ(atA.data, "");
        EXPECT_EQ(atB.data, "");
        toA = atB.replies;
        toB = atA.replies;
        ++rounds;
    }
    EXPECT_LT(rounds, 5);

    TelnetCodec codec;
    std::string requests;
    for (int i = 0; i < 100; ++i) requests += IAC + DO + NEW_ENVIRON + IAC + WILL + NEW_ENVIRON;
    Decoded d = Feed(codec, {requests});
    std::string expected;
    for (int i = 0; i < 100; ++i) expected += IAC + WONT + NEW_ENVIRON + IAC + DONT + NEW_ENVIRON;
    EXPECT_EQ(d.replies, expected);
}

}  // namespace

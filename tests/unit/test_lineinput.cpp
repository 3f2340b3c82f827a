// Line input: what the line holds and what the caller sees echoed.
#include <gtest/gtest.h>

#include <string>

#include "kit/input/lineinput.h"
#include "kit/input/scancodes.h"
#include "kit/session/globals.h"
#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "tests/unit/input_session.h"

namespace {

// Queues keystrokes from the console or the caller, runs one ReadLine or ReadLineInPlace, and
// compares the returned string and the bytes the caller got. The keys, with the return that ends
// the line, are queued before the read starts, because the read runs on the test's own thread. An
// early Received() throws away older output, so that later comparisons can be exact.
class LineInput : public InputSession {
protected:
    void SetUp() override { Start(At(10, 0, 10), true); }
    static void TypeLocally(const std::string& keys) {
        for (unsigned char ch : keys) CrtPushKey(ch);
    }
};

// The UART driver ends a line with line feed, then carriage return.
constexpr const char* LineEnd = "\n\r";

// With maxLen 2, "ABC\b\r" takes A and B and refuses C without an echo. The backspace then removes
// B, leaving "A" and the echo "AB\b \b".
TEST_F(LineInput, EditingAndEcho) {
    struct Case {
        const char* name;
        std::string keys;
        int maxLen;
        std::string line, echo;
    } cases[] = {
        {"plain", "NODE 3\r", 30, "NODE 3", "NODE 3"},
        {"backspace on an empty line", "\b\r", 30, "", ""},
        {"empty line", "\r", 30, "", ""},
        {"beyond the maximum", "ABC\r", 2, "AB", "AB"},
        {"backspace after the maximum", "ABC\b\r", 2, "A", "AB\b \b"},
        {"backspace then more", "AB\b\bXY\r", 30, "XY", "AB\b \b\b \bXY"},
        {"colour code typed as text", "@X1F\r", 30, "@X1F", "@X1F"},
        {"macro typed as text", "@USER@\r", 30, "@USER@", "@USER@"},
        {"control codes are text",
         "A\x01"
         "B\r",
         30,
         "A\x01"
         "B",
         "A\x01"
         "B"},
        {"ESC and BEL are dropped",
         "A\x1b\x07"
         "B\r",
         30, "AB", "AB"},
    };
    for (const Case& c : cases) {
        Received();
        TypeLocally(c.keys);
        Str255 line = ReadLine(c.maxLen);
        EXPECT_EQ(line.str(), c.line) << c.name;
        EXPECT_EQ(Received(), c.echo + LineEnd) << c.name;
    }
}

TEST_F(LineInput, InPlaceLeavesTheCursorBehindTheText) {
    Received();
    TypeLocally("NS\r");
    EXPECT_EQ(ReadLineInPlace(2).str(), "NS");
    // No LineEnd here: unlike ReadLine, the in-place read takes the return without moving the
    // caller's cursor to a new line.
    EXPECT_EQ(Received(), "NS");
}

TEST_F(LineInput, SysopKeysPassedAsCodesAreText) {
    Received();
    CrtPushExtendedKey(0x11);  // Alt-W gives 17
    CrtPushKey('\r');
    EXPECT_EQ(ReadLine(30).str(), "\x11");
}

TEST_F(LineInput, SysopKeysKeepWorkingWhileALineIsTyped) {
    Received();
    CrtPushKey('A');
    CrtPushExtendedKey(Scan::AltC);
    CrtPushKey('B');
    CrtPushKey('\r');
    // Alt-C is acted on in the middle of the read and leaves no character between A and B.
    EXPECT_EQ(ReadLine(30).str(), "AB");
    EXPECT_TRUE(DoorInfo.SysopFlagC);
}

TEST_F(LineInput, CallerAndSysopTypeOneLine) {
    Received();
    Type("NODE ");
    TypeLocally("7\r");
    // The caller's bytes must be taken before the console's, or "7\r" would end the line first.
    EXPECT_EQ(ReadLine(30).str(), "NODE 7");
}

// A line holds 255 characters whatever the maximum asked for; what is not
// taken is not echoed, and backspace still removes the last character.
TEST_F(LineInput, LineStopsAt255Characters) {
    Received();
    TypeLocally(std::string(300, 'A') + "\b\r");
    // Of the 300 keys 255 are taken and 45 dropped; the backspace then leaves 254.
    EXPECT_EQ(ReadLine(1000).str(), std::string(254, 'A'));
    EXPECT_EQ(Received(), std::string(255, 'A') + "\b \b" + LineEnd);
}

TEST_F(LineInput, LocalEchoIsPlainText) {
    TypeLocally("@X1FHI\r");
    ReadLine(30);
    EXPECT_NE(LocalScreenText().find("@X1FHI"), std::string::npos);
}

}  // namespace

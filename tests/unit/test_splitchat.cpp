// The split-screen chat, run in a kit session on a small BBS tree with a
// caller on COM1. What the caller sees is the caller's received bytes shown
// by a real terminal emulator. A scripted line hands out the sysop's keys
// and the caller's bytes one at a time, each once the chat has taken the
// one before, so the two sides can alternate.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "kit/console/splitchat.h"
#include "kit/input/scancodes.h"
#include "kit/session/globals.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"
#include "tests/support/screens.h"
#include "tests/unit/chat_session.h"

namespace {

class SplitChatTest : public ChatSession {
protected:
    void WriteChatFiles() override { tree.WriteFile(tree.lang + "/SPLIT.PCB", "@CLS@\x1b[1;1HFRAME\r\n"); }

    // What the caller sees at this point of the script.
    void ThenShown(std::function<void(CallerScreen&)> check) {
        Then([this, check] {
            CallerScreen s(25, 80);
            s.Feed(line->received);
            check(s);
        });
    }

    void Chat() {
        Sysop("\x1b");
        SplitChat();
    }
};

std::string Spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST_F(SplitChatTest, FrameLabelsAndEnd) {
    ThenShown([&](CallerScreen& s) {
        EXPECT_EQ(s.RowUtf8(1), "FRAME");
        EXPECT_EQ(s.RowUtf8(11), Spaces(59) + "Sysop Sam");
        EXPECT_EQ(s.RowUtf8(22), Spaces(59) + "ANN LEE");
    });
    DoorInfo.ChatRequest = 1;
    Session->PagePause = 0;
    Chat();
    EXPECT_TRUE(Session->PagePause);
    EXPECT_FALSE(DoorInfo.ChatRequest);
    CallerScreen s(25, 80);
    s.Feed(line->received);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.RowUtf8(row), "") << row;  // the end clears the screen

    ASSERT_NO_FATAL_FAILURE(ExpectChatLoggedAndNodeChatting("splitchat"));
}

TEST_F(SplitChatTest, CallersNameLabelIsShownAsWritten) {
    // The name is the caller's own text: its codes must not act.
    DoorInfo.UserName.Set("@HANGUP@X1F");
    ThenShown([&](CallerScreen& s) {
        EXPECT_EQ(s.RowUtf8(22), Spaces(59) + "@HANGUP@X1F");
        EXPECT_EQ(s.RowUtf8(11), Spaces(59) + "Sysop Sam");
    });
    Chat();
    EXPECT_EQ(line->dtrDrops, 0);
}

TEST_F(SplitChatTest, EachSideInItsWindowAndCursorGoesOverAfterReturn) {
    Caller("hello");
    Sysop("hi\r");
    ThenShown([](CallerScreen& s) {
        EXPECT_EQ(s.RowUtf8(2), " hi");
        EXPECT_EQ(s.RowUtf8(12), " hello");
        EXPECT_EQ(s.Cell(2, 2).fg, 14);
        EXPECT_EQ(s.Cell(12, 2).fg, 11);
        // After the sysop's return the cursor waits where the caller types.
        EXPECT_EQ(s.CursorRow(), 12);
        EXPECT_EQ(s.CursorCol(), 7);
        // The same on the sysop's screen, inside the text area.
        EXPECT_EQ(CrtWhereX(), 7);
        EXPECT_EQ(CrtWhereY(), 12);
    });
    Caller("@X1F!");
    Sysop("ok");
    Chat();
    CallerScreen s(25, 80);
    s.Feed(line->received.substr(0, line->received.rfind("\x1b[2J")));
    EXPECT_EQ(s.RowUtf8(3), " ok");
    EXPECT_EQ(s.RowUtf8(12), " hello@X1F!");
}

TEST_F(SplitChatTest, WordWrapOnAFullRow) {
    std::string row = Words(15, "abcd") + " xy";  // 77 characters, columns 2 to 78
    ASSERT_EQ(row.size(), 77u);
    std::string oneWord(77, 'w');
    struct Case {
        const char* what;
        std::string keys;
        std::string row2, row3;
    } cases[] = {
        {"the last word follows", row + "Z", " " + Words(15, "abcd"), " xyZ"},
        {"a space moves nothing", row + " Z", " " + row, "  Z"},
        {"one word stays split", oneWord + "Z", " " + oneWord, " Z"},
        {"backspace shortens the kept line", row + "\bq" + "Z", " " + Words(15, "abcd"), " xqZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        line->received.clear();
        Sysop(c.keys);
        ThenShown([&c](CallerScreen& s) {
            EXPECT_EQ(s.RowUtf8(2), c.row2);
            EXPECT_EQ(s.RowUtf8(3), c.row3);
        });
        Chat();
    }
}

TEST_F(SplitChatTest, ReturnOnRow10ScrollsTheSysopWindow) {
    for (int i = 1; i <= 9; ++i) Sysop("line" + std::to_string(i) + "\r");
    Sysop("ten");
    ThenShown([](CallerScreen& s) {
        EXPECT_EQ(s.RowUtf8(2), " line8");
        EXPECT_EQ(s.RowUtf8(3), " line9");
        EXPECT_EQ(s.RowUtf8(4), " ten");
        for (int row = 5; row <= 10; ++row) EXPECT_EQ(s.RowUtf8(row), "") << row;
        EXPECT_EQ(s.RowUtf8(11), Spaces(59) + "Sysop Sam");
    });
    Chat();
}

TEST_F(SplitChatTest, WrapOnRow21ScrollsTheCallerWindow) {
    for (int i = 12; i <= 20; ++i) Caller("c" + std::to_string(i) + "\r");
    std::string row = Words(15, "abcd") + " xy";
    Caller(row + "Z");
    ThenShown([](CallerScreen& s) {
        EXPECT_EQ(s.RowUtf8(12), " c20");
        EXPECT_EQ(s.RowUtf8(13), " " + Words(15, "abcd"));
        EXPECT_EQ(s.RowUtf8(14), " xyZ");
        for (int r = 15; r <= 21; ++r) EXPECT_EQ(s.RowUtf8(r), "") << r;
        EXPECT_EQ(s.RowUtf8(22), Spaces(59) + "ANN LEE");
    });
    Chat();
}

TEST_F(SplitChatTest, BackspaceFromEitherSide) {
    Sysop("abc\b");
    Caller("xyz\b\b");
    Sysop("\b\b\b\bQ");  // more backspaces than characters stop at the first column
    ThenShown([](CallerScreen& s) {
        EXPECT_EQ(s.RowUtf8(2), " Q");
        EXPECT_EQ(s.RowUtf8(12), " x");
    });
    Chat();
}

TEST_F(SplitChatTest, AltRRedrawsTheFrameOnly) {
    Sysop("abc");
    Caller("xy");
    SysopKey(Scan::AltR);
    ThenShown([](CallerScreen& s) {
        EXPECT_EQ(s.RowUtf8(1), "FRAME");
        EXPECT_EQ(s.RowUtf8(2), "");
        EXPECT_EQ(s.RowUtf8(12), "");
    });
    Sysop("d");
    Caller("z");
    ThenShown([](CallerScreen& s) {
        EXPECT_EQ(s.RowUtf8(2), Spaces(4) + "d");
        EXPECT_EQ(s.RowUtf8(12), Spaces(3) + "z");
    });
    Chat();
}

TEST_F(SplitChatTest, AltQTogglesCapture) {
    SysopKey(Scan::AltQ);
    Then([] { EXPECT_TRUE(DoorInfo.CaptureOn); });
    Sysop("hi");
    SysopKey(Scan::AltQ);
    Then([] { EXPECT_FALSE(DoorInfo.CaptureOn); });
    Chat();
    EXPECT_TRUE(tree.Exists(tree.log + "/TAVCAP.1"));
}

TEST_F(SplitChatTest, F1EndsAndCallersEscapeDoesNot) {
    Caller(
        "a\x1b"
        "b");
    SysopKey(Scan::F1);
    SplitChat();
    CallerScreen s(25, 80);
    s.Feed(line->received.substr(0, line->received.rfind("\x1b[2J")));
    EXPECT_EQ(s.RowUtf8(12), " ab");
}

}  // namespace

// The line chat, run in a kit session on a small BBS tree with a caller on
// COM1. The caller's screen is the caller's received bytes shown by a real
// terminal emulator. A scripted line hands out the sysop's keys and the
// caller's bytes one at a time, each once the chat has taken the one
// before, so the two sides can alternate.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "kit/console/linechat.h"
#include "kit/console/wordwrap.h"
#include "kit/session/globals.h"
#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "platform/dos/dos.h"
#include "tests/support/screens.h"
#include "tests/unit/chat_session.h"

namespace {

class LineChatTest : public ChatSession {
protected:
    void WriteChatFiles() override {
        tree.WriteFile(tree.text + "/WORDWRAP.CFG", "BTW by_the_way\r\nIMHO in_my_humble_opinion\r\n");
    }

    // Runs the chat to the sysop's ESC after the script.
    void Chat(std::uint8_t mode = 1) {
        Sysop("\x1b");
        LineChat(mode);
    }

    std::unique_ptr<CallerScreen> Shown() {
        auto s = std::make_unique<CallerScreen>(25, 80);
        s->Feed(line->received);
        return s;
    }
};

TEST_F(LineChatTest, TypingRules) {
    std::string seventyEight = Words(15, "abcd") + "xyz";  // 14 words and a long last one
    seventyEight += "q";
    ASSERT_EQ(seventyEight.size(), 78u);
    std::string oneWord(78, 'w');
    struct Case {
        const char* what;
        std::string keys;
        std::string row1, row2;
    } cases[] = {
        {"replacement", "I said btw", "I said by the way", ""},
        {"replacement without a word boundary", "xbtw", "xby the way", ""},
        {"replacement in any case", "BtW!", "by the way!", ""},
        {"later entries see the changed line", "imho", "in my humble opinion", ""},
        {"replacement that does not fit starts a new line", std::string(75, 'a') + "btw", std::string(75, 'a'),
         "by the way"},
        {"backspace", "abc\bd", "abd", ""},
        {"backspace in column 1 does nothing", "\b\bx", "x", ""},
        {"carriage return", "ab\rcd", "ab", "cd"},
        {"control keys are ignored",
         "a\x01\x07"
         "b",
         "ab", ""},
        {"several words: the last one moves", seventyEight + "Z", Words(14, "abcd"), "abcdxyzqZ"},
        {"one word stays split", oneWord + "Z", oneWord, "Z"},
        {"spaces past 78 stay on the line", oneWord + "  Z", oneWord, "Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        line->received.clear();
        Sysop(c.keys);
        Chat();
        auto shown = Shown();
        EXPECT_EQ(shown->RowUtf8(1), c.row1);
        EXPECT_EQ(shown->RowUtf8(2), c.row2);
    }
}

TEST_F(LineChatTest, BothWritersInTheirOwnColours) {
    Sysop("a");
    Caller("b");
    Sysop("c");
    Caller("d");
    Chat();
    auto shown = Shown();
    EXPECT_EQ(shown->RowUtf8(1), "abcd");
    // Text 10 begins with @X0E (yellow), text 11 with @X0B (bright cyan).
    EXPECT_EQ(shown->Cell(1, 1).fg, 14);
    EXPECT_EQ(shown->Cell(1, 2).fg, 11);
    EXPECT_EQ(shown->Cell(1, 3).fg, 14);
    EXPECT_EQ(shown->Cell(1, 4).fg, 11);
}

TEST_F(LineChatTest, CallersTextIsShownAsTyped) {
    // Colour codes and macros typed by the caller stay text, also when word
    // wrap moves them to the next line; @HANGUP@ would otherwise end the run.
    std::string fill = Words(13, "abcd") + " ";  // @HANGUP@ then ends in column 78
    Caller("@X1F ");
    Caller(fill);
    Caller("@HANGUP@");
    Caller("Z");
    Chat();
    auto shown = Shown();
    EXPECT_EQ(shown->RowUtf8(1), "@X1F " + Words(13, "abcd"));
    EXPECT_EQ(shown->RowUtf8(2), "@HANGUP@Z");
    EXPECT_EQ(shown->Cell(1, 1).fg, 11);
    EXPECT_EQ(line->dtrDrops, 0);
}

TEST_F(LineChatTest, CallersEscapeAndControlBytesAreIgnored) {
    Caller("x\x1b\x01y");
    Chat();
    auto shown = Shown();
    EXPECT_EQ(shown->RowUtf8(1), "xy");
    EXPECT_TRUE(line->turns.empty());
}

TEST_F(LineChatTest, StartAndEnd) {
    tree.WriteFile(tree.lang + "/CHATSTAR.PCB", "Chat one\r\n");
    tree.WriteFile(tree.lang + "/CHATSTA1.PCB", "Chat two\r\n");
    tree.WriteFile(tree.lang + "/CHATEND.PCB", "Chat over\r\n");
    DoorInfo.ChatRequest = 1;
    DoorInfo.Language = 9;  // no such language: the chat uses language 1
    Session->PagePause = 1;
    bool pausedDuringChat = true;
    std::string statusRow;
    Then([&] {
        pausedDuringChat = Session->PagePause;
        for (int x = 1; x <= 36; ++x) statusRow += static_cast<char>(CrtCellChar(x, 1));
    });
    Sysop("hi");
    Chat(2);
    EXPECT_FALSE(pausedDuringChat);
    EXPECT_TRUE(Session->PagePause);
    EXPECT_FALSE(DoorInfo.ChatRequest);
    EXPECT_EQ(DoorInfo.Language, 1);
    EXPECT_EQ(statusRow.substr(0, 13), " User:ANN LEE");
    auto shown = Shown();
    EXPECT_EQ(shown->RowUtf8(1), "Chat two");
    EXPECT_EQ(shown->RowUtf8(2), "hiChat over");

    EXPECT_NE(tree.ReadFile(tree.log + "/LOG1.TXT").find("10:0"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(ExpectChatLoggedAndNodeChatting("linechat"));

    line->received.clear();
    Chat(1);
    EXPECT_EQ(Shown()->RowUtf8(1), "Chat one");
}

TEST_F(LineChatTest, WordListFile) {
    std::string file;
    file += "   lol   laughing_out_loud  ignored words\r\n";
    file += "\r\n";  // a blank line adds no entry
    file += "    \r\n";
    file += std::string(40, 'L') + " abcdefghij\r\n";  // cut to 45 characters
    for (int i = 5; i <= 30; ++i) file += "W" + std::to_string(i) + " R" + std::to_string(i) + "\r\n";
    tree.WriteFile(tree.text + "/WORDWRAP.CFG", file);
    ChatWordList list;
    LoadChatWordList(list);
    ASSERT_EQ(list.count, 23);  // 25 lines read, two of them without a word
    EXPECT_EQ(list.entry[0].from.str(), "LOL");
    EXPECT_EQ(list.entry[0].to.str(), "laughing out loud");
    EXPECT_EQ(list.entry[1].from.str(), std::string(40, 'L'));
    EXPECT_EQ(list.entry[1].to.str(), "abcd");
    EXPECT_EQ(list.entry[22].from.str(), "W25");

    tree.WriteFile(tree.text + "/WORDWRAP.CFG", "");
    LoadChatWordList(list);
    EXPECT_EQ(list.count, 0);
    std::remove((tree.text + "/WORDWRAP.CFG").c_str());
    LoadChatWordList(list);
    EXPECT_EQ(list.count, 0);
}

// Entries are tried in file order, each against the line as the earlier
// ones left it: a later entry sees an earlier one's replacement, an earlier
// one never sees a later one's, and entries with the same last character
// are all tried.
TEST_F(LineChatTest, ReplacementsInFileOrder) {
    tree.WriteFile(tree.text + "/WORDWRAP.CFG",
                   "Q r\r\n"       // never sees what the entries below make
                   "A xb\r\n"      // a -> xb
                   "XB yq\r\n"     // and then xb -> yq
                   "ZZB no\r\n"    // ends in B as well, does not match
                   "YQ done\r\n"   // and yq -> done
                   "MQ mq!\r\n");  // comes too late for a line the first entry takes
    struct Case {
        const char* what;
        std::string keys;
        std::string row1;
    } cases[] = {
        {"a chain of three", "a", "done"},
        {"the first entry", "q", "r"},
        {"an earlier entry with the same last character first", "mq", "mr"},
        {"a later entry with the same last character", "zzb", "no"},
        {"no entry ends in it", "abc", "donebc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        line->received.clear();
        Sysop(c.keys);
        Chat();
        EXPECT_EQ(Shown()->RowUtf8(1), c.row1);
    }
}

TEST_F(LineChatTest, NoWordListFileMeansNoReplacements) {
    std::remove((tree.text + "/WORDWRAP.CFG").c_str());
    Sysop("btw");
    Chat();
    EXPECT_EQ(Shown()->RowUtf8(1), "btw");
}

}  // namespace

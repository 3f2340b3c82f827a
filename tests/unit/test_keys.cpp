// The key readers: the caller's escape sequences, the sysop's keys at the
// local keyboard in both readers, the status line key, the time keys and
// the inactivity time-out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/input/keys.h"
#include "kit/input/scancodes.h"
#include "kit/output/output.h"
#include "kit/session/globals.h"
#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "platform/dos/dos.h"
#include "tests/unit/input_session.h"

namespace {

// One local keystroke: a normal key byte, or an extended key's scan code.
struct Stroke {
    // Selects the push function, and with it the meaning of code: a scan code when true, a
    // character when false. The same number can be either, so the flag cannot be worked out from
    // code.
    bool extended;
    unsigned char code;
};
Stroke Key(unsigned char ch) { return {false, ch}; }
Stroke Ext(unsigned char scan) { return {true, scan}; }

// Queues all the strokes, in order, before the reader runs. The tests call the readers on the same
// thread, so a key needed in the middle of a call must already be waiting.
void Push(const std::vector<Stroke>& strokes) {
    for (const Stroke& s : strokes) {
        if (s.extended) CrtPushExtendedKey(s.code);
        else CrtPushKey(s.code);
    }
}

class Keys : public InputSession {};

// The z behind each sequence shows where it ended. For Esc [ A z the first GetKey takes three
// bytes and gives 0, and the second gives z; a byte left over from the sequence would turn up in
// its place.
TEST_F(Keys, CallerSequencesGiveNoCharacterAndConsumeTheirBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> getKey;  // what successive GetKey calls give
    } cases[] = {
        {"cursor up", "\x1b[Az", {0, 'z'}}, {"ESC and one byte", "\x1bXz", {0, 'z'}}, {"bell", "\x07z", {0, 'z'}},
        {"plain text", "az", {'a', 'z'}},   {"carriage return", "\r", {13}},
    };
    for (const Case& c : cases) {
        // A new start for each case, so that nothing left by one case reaches the next. The tests
        // that type caller bytes pass true as the second argument.
        Start(At(10, 0, 10), true);
        Type(c.bytes);
        for (int expected : c.getKey) {
            EXPECT_EQ(GetKey(), expected) << c.name;
            // The source is recorded even when the key gives no character, so a result of 0 can
            // still be traced to the caller.
            EXPECT_EQ(Session->KeySource, KeyFromCaller) << c.name;
        }
        EXPECT_EQ(caller->typed, "") << c.name;
    }
}

// The caller's ESC, then the sysop at the local keyboard: the local key ends
// the sequence. A normal key is swallowed with it and the next key stays a
// key; an extended key still acts.
TEST_F(Keys, LocalKeyAfterTheCallersEscape) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Stroke> strokes;
        int next;  // what the following GetKey gives; -1 when no key is left
        std::function<void()> check;
    } cases[] = {
        {"ESC, local letter", "\x1b", {Key('a'), Key('1')}, '1', [] {}},
        {"ESC [, local letter", "\x1b[", {Key('a'), Key('#')}, '#', [] {}},
        {"ESC, local PgUp", "\x1b", {Ext(Scan::PgUp)}, -1, [] { EXPECT_EQ(Session->SecondsAllowed, 3900); }},
    };
    for (const Case& c : cases) {
        Start(At(10, 0, 10), true);
        Type(c.bytes);
        Push(c.strokes);
        // This one call takes the caller's bytes and the first local stroke together. With Esc, a
        // and 1 waiting, it gives 0 and leaves only the 1.
        EXPECT_EQ(GetKey(), 0) << c.name;
        c.check();
        if (c.next < 0) {
            EXPECT_FALSE(CrtKeyPressed()) << c.name;
        } else {
            // An ASSERT, because GetKey on an empty queue would sit waiting for a key and not
            // fail.
            ASSERT_TRUE(CrtKeyPressed()) << c.name;
            EXPECT_EQ(GetKey(), c.next) << c.name;
        }
    }
}

TEST_F(Keys, ChatReaderPassesEscapeAndBellUnchanged) {
    Start(At(10, 0, 10), true);
    Type("\x07\x1b[A");
    // The chat reader gives the sequence byte by byte where GetKey would fold it into a single 0.
    // The casts make all the list elements int, since a braced list of mixed types cannot be
    // deduced.
    for (int expected : {7, 27, int('['), int('A')}) EXPECT_EQ(GetChatKey(), expected);
}

// Two kinds of key appear here. Some end the call, giving 0 or a code: Shift-Tab, Alt-W and Alt-E
// give their scan codes, so 0x11 comes back as 17. Others act inside GetKey, which then reads on,
// so their cases queue an x for it to return. The time keys act and also end the call with 0: 300
// seconds up or down from 3600 gives 3900 or 3300.
TEST_F(Keys, LocalKeysInGetKey) {
    struct Case {
        const char* name;
        std::vector<Stroke> strokes;
        int expected;
        std::function<void()> check;
    } cases[] = {
        {"letter", {Key('a')}, 'a', [] {}},
        {"local ESC", {Key(27), Key('x')}, 0, [] {}},
        {"local BEL", {Key(7)}, 0, [] {}},
        {"Shift-Tab", {Ext(0x0F)}, 15, [] {}},
        {"Alt-W", {Ext(0x11)}, 17, [] {}},
        {"Alt-E", {Ext(0x12)}, 18, [] {}},
        {"Alt-S is no key here", {Ext(Scan::AltS)}, 0, [] { EXPECT_FALSE(DoorInfo.SysopFlagS); }},
        {"cursor up", {Ext(Scan::Up)}, 0, [] {}},
        {"cursor right", {Ext(Scan::Right)}, 0, [] {}},
        {"F9, unassigned", {Ext(0x43)}, 0, [] {}},
        {"Alt-C", {Ext(Scan::AltC), Key('x')}, 'x', [] { EXPECT_TRUE(DoorInfo.SysopFlagC); }},
        {"F7", {Ext(Scan::F7), Key('x')}, 'x', [] { EXPECT_TRUE(DoorInfo.SysopFlagC); }},
        {"Alt-F", {Ext(Scan::AltF), Key('x')}, 'x', [] { EXPECT_TRUE(DoorInfo.SysopFlagF); }},
        {"Alt-G", {Ext(Scan::AltG), Key('x')}, 'x', [] { EXPECT_TRUE(Session->DisplayFilesOff); }},
        {"Alt-A", {Ext(Scan::AltA), Key('x')}, 'x', [] { EXPECT_EQ(DoorInfo.Emulation.str(), "ASC"); }},
        {"Alt-A twice",
         {Ext(Scan::AltA), Ext(Scan::AltA), Key('x')},
         'x',
         [] { EXPECT_EQ(DoorInfo.Emulation.str(), "ANS"); }},
        {"Alt-7", {Ext(0x7E), Key('x')}, 'x', [] { EXPECT_EQ(Session->StatusPage, 7); }},
        {"Alt-0", {Ext(Scan::Alt0), Key('x')}, 'x', [] { EXPECT_EQ(Session->StatusPage, 10); }},
        {"PgDn", {Ext(Scan::PgDn)}, 0, [] { EXPECT_EQ(Session->SecondsAllowed, 3300); }},
        {"PgUp", {Ext(Scan::PgUp)}, 0, [] { EXPECT_EQ(Session->SecondsAllowed, 3900); }},
    };
    for (const Case& c : cases) {
        Start(At(10, 0, 10));
        Push(c.strokes);
        EXPECT_EQ(GetKey(), c.expected) << c.name;
        EXPECT_EQ(Session->KeySource, KeyFromLocal) << c.name;
        c.check();
    }
}

TEST_F(Keys, LowerCaseEmulationSwitchesToAscii) {
    Start(At(10, 0, 10));
    DoorInfo.Emulation = "ans";
    // The switch must recognise "ans" just as it does "ANS". The x is there only to let GetKey
    // return, since Alt-A itself does not end the call.
    Push({Ext(Scan::AltA), Key('x')});
    GetKey();
    EXPECT_EQ(DoorInfo.Emulation.str(), "ASC");
}

TEST_F(Keys, MacroKeysPrintTheSysopTexts) {
    Start(At(10, 0, 10));
    Config.KeyMacros[0] = "FIRST MACRO";
    Config.KeyMacros[10] = "ELEVENTH MACRO";
    Config.KeyMacros[19] = "LAST MACRO";
    // The three keys cover both ends of the macro list and the step between its halves: Shift-F1
    // is index 0, Ctrl-F1 (0x5E) is index 10 and Ctrl-F10 is index 19. The cast keeps the list to
    // one type, as a bare 0x5E would be an int.
    for (unsigned char scan : {Scan::ShiftF1, static_cast<unsigned char>(0x5E), Scan::CtrlF10}) {
        Push({Ext(scan)});
        EXPECT_EQ(GetKey(), 0);
    }
    std::string screen = LocalScreenText();
    EXPECT_NE(screen.find("FIRST MACRO"), std::string::npos);
    EXPECT_NE(screen.find("ELEVENTH MACRO"), std::string::npos);
    EXPECT_NE(screen.find("LAST MACRO"), std::string::npos);
}

// Here a key that acts gives 0 at once and the reader does not read on, so one stroke per case is
// enough. The set of keys differs from GetKey's: Alt-S works only in chat, while F7, Alt-I and
// Alt-G do nothing there.
TEST_F(Keys, ChatReaderKeys) {
    struct Case {
        const char* name;
        Stroke stroke;
        int expected;
        std::function<void()> check;
    } cases[] = {
        {"F1 ends the chat", Ext(Scan::F1), 27, [] {}},
        {"Alt-S", Ext(Scan::AltS), 0, [] { EXPECT_TRUE(DoorInfo.SysopFlagS); }},
        {"Alt-C", Ext(Scan::AltC), 0, [] { EXPECT_TRUE(DoorInfo.SysopFlagC); }},
        {"F7 is no key here", Ext(Scan::F7), 0, [] { EXPECT_FALSE(DoorInfo.SysopFlagC); }},
        {"Alt-I is no key here", Ext(Scan::AltI), 0, [] { EXPECT_EQ(Session->StatusPage, 1); }},
        {"Alt-G is no key here", Ext(Scan::AltG), 0, [] { EXPECT_FALSE(Session->DisplayFilesOff); }},
        {"Alt-W", Ext(0x11), 0, [] {}},
        {"Alt-3", Ext(0x7A), 0, [] { EXPECT_EQ(Session->StatusPage, 3); }},
        {"PgUp", Ext(Scan::PgUp), 0, [] { EXPECT_EQ(Session->SecondsAllowed, 3900); }},
        {"local ESC", Key(27), 27, [] {}},
        {"local BEL", Key(7), 7, [] {}},
    };
    for (const Case& c : cases) {
        Start(At(10, 0, 10));
        Push({c.stroke});
        EXPECT_EQ(GetChatKey(), c.expected) << c.name;
        c.check();
        // A key without a function must still be taken from the queue, or the next read would meet
        // it again.
        EXPECT_FALSE(CrtKeyPressed()) << c.name;
    }
}

TEST_F(Keys, F1StartsTheLineChatAndGivesCarriageReturn) {
    Start(At(10, 0, 10));
    // Both strokes are queued first because the chat runs inside GetKey, which does not return
    // until the chat is over. The chat reader turns the second F1 into 27, the same as Esc.
    Push({Ext(Scan::F1), Ext(Scan::F1)});  // the second F1 ends the chat
    EXPECT_EQ(GetKey(), 13);
    EXPECT_FALSE(CrtKeyPressed());
}

TEST_F(Keys, StatusPageCycleVisitsPages17To22ThenPage1) {
    Start(At(10, 0, 10));
    std::vector<int> pages;
    // Eight presses go once round and one step further. The last gives 18 and not 17, so page 1
    // reached by cycling continues differently from the page 1 a session starts on.
    for (int i = 0; i < 8; ++i) {
        Push({Ext(Scan::AltI), Key('x')});
        EXPECT_EQ(GetKey(), 'x');
        pages.push_back(Session->StatusPage);
    }
    EXPECT_EQ(pages, (std::vector<int>{17, 18, 19, 20, 21, 22, 1, 18}));
}

// The rows lie on both sides of the 32-bit limit. 2147483347 plus 300 is exactly 2147483647, one
// less stays below it, and 2147483400 would pass it by 53 and is held at the maximum.
TEST_F(Keys, MoreTimeStopsAtTheLargestAllowance) {
    struct Case {
        std::int32_t before, after;
    } cases[] = {
        {2147483400, 2147483647},
        {2147483347, 2147483647},
        {2147483346, 2147483646},
        {1000, 1300},
    };
    for (const Case& c : cases) {
        Start(At(10, 0, 10));
        // Set after Start, which puts in its own allowance.
        Session->SecondsAllowed = c.before;
        Push({Ext(Scan::PgUp)});
        EXPECT_EQ(GetKey(), 0);
        EXPECT_EQ(Session->SecondsAllowed, c.after) << c.before;
        EXPECT_EQ(DoorInfo.SecondsLeft, c.after) << "the time check ran";
    }
}

TEST_F(Keys, TakingTheLastMinutesEndsTheSession) {
    Start(At(10, 0, 10));
    Session->SecondsAllowed = 300;
    Push({Ext(Scan::PgDn)});
    // EXPECT_EXIT runs the block in a child process, so the exit does not end the test program.
    // The exit report is registered inside the block, so it belongs to the child alone, and its
    // text is matched against the pattern.
    EXPECT_EXIT(
        {
            DosAtExit(ReportScreenAtExit);
            GetKey();
        },
        ::testing::ExitedWithCode(0), "Usertime expired");
}

// Cursor rows count from the top of the window, and the key moves that top. Row 5 in a window
// starting at 3 is screen row 3 + 5 - 1 = 7. With the top at 1 the same place is row 7, and
// switching back gives 7 - 3 + 1 = 5.
TEST_F(Keys, StatusLineKeyKeepsTheCursorOnItsScreenRow) {
    Start(At(10, 0, 10));
    // The arithmetic below holds only from this starting position, so the test stops here if the
    // session begins otherwise.
    ASSERT_TRUE(DoorInfo.StatusLineOn);
    ASSERT_EQ(CrtWindowTop(), 3);
    CrtGotoXY(10, 5);  // screen row 7

    Push({Ext(Scan::F10), Key('x')});
    EXPECT_EQ(GetKey(), 'x');
    EXPECT_FALSE(DoorInfo.StatusLineOn);
    EXPECT_EQ(CrtWindowTop(), 1);
    EXPECT_EQ(CrtWhereX(), 10);
    EXPECT_EQ(CrtWhereY(), 7);
    EXPECT_EQ(Session->LinesShown, 0);

    Push({Ext(Scan::F10), Key('x')});
    EXPECT_EQ(GetKey(), 'x');
    EXPECT_TRUE(DoorInfo.StatusLineOn);
    EXPECT_EQ(CrtWindowTop(), 3);
    EXPECT_EQ(CrtWhereX(), 10);
    EXPECT_EQ(CrtWhereY(), 5);
    EXPECT_EQ(Session->LinesShown, 2);
}

// One key both opens and closes the capture. Text printed between the two presses must be in the
// file, and text printed after the second must not.
TEST_F(Keys, CaptureKeyOpensAndClosesTheCaptureFile) {
    Start(At(10, 0, 10));
    Push({Ext(Scan::AltQ), Key('x')});
    EXPECT_EQ(GetKey(), 'x');
    EXPECT_TRUE(DoorInfo.CaptureOn);
    Print("CAPTURED TEXT");
    Push({Ext(Scan::AltQ), Key('x')});
    EXPECT_EQ(GetKey(), 'x');
    EXPECT_FALSE(DoorInfo.CaptureOn);
    Print("NOT CAPTURED");
    std::string file = tree.ReadFile(tree.log + "/TAVCAP.1");
    EXPECT_NE(file.find("CAPTURED TEXT"), std::string::npos);
    EXPECT_EQ(file.find("NOT CAPTURED"), std::string::npos);
}

TEST_F(Keys, HangUpAndExitKeysEndTheSession) {
    Start(At(10, 0, 10));
    Push({Ext(Scan::AltH)});
    EXPECT_EXIT(
        {
            DosAtExit(ReportScreenAtExit);
            GetKey();
        },
        ::testing::ExitedWithCode(0), "Sysop hangup\\.");
    // GetKey ran only in the child, so in this process the Alt-H was never taken. The session is
    // started afresh before the second key is queued. Exit codes 0 and 100 tell the two endings
    // apart.
    Start(At(10, 0, 10));
    Push({Ext(Scan::AltX)});
    EXPECT_EXIT(
        {
            DosAtExit(ReportScreenAtExit);
            GetKey();
        },
        ::testing::ExitedWithCode(100), "Sysop exit\\.");
}

// The wait begins in minute 12: minutes 12 to 16 are five changes, and the
// sixth, at minute 17, ends the session.
TEST_F(Keys, FiveMinutesWithoutAKeyEndTheSession) {
    // No key is queued, so only the clock can end this call. The (.|\n)* in the pattern lets the
    // two texts stand on different lines of the report.
    Start(At(10, 12, 0), false, 600.0);
    EXPECT_EXIT(
        {
            DosAtExit(ReportScreenAtExit);
            GetKey();
        },
        ::testing::ExitedWithCode(0), "User timeout(.|\n)*ended at 10:17");
}

}  // namespace

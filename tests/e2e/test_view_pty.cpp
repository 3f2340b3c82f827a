// The sysop's view on a real terminal: the door runs on a pseudo-terminal
// (TERM=xterm, TAVERN_CONSOLE=tty) with a caller on COM1. Keys typed on the
// terminal reach the kit as PC keys; nothing the caller or a display file
// sends reaches the terminal except as glyphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bbs.h"
#include "tests/support/process.h"

namespace {

class ViewPty : public ::testing::Test {
protected:
    BbsTree bbs{1};

    void SetUp() override {
        bbs.config.ComBaud = 38400;
        SetText(bbs.info.Emulation, "ANS");
        SetText(bbs.config.KeyMacros[0], "SHIFT-F1 MACRO");
        SetText(bbs.config.KeyMacros[14], "CTRL-F5 MACRO");
        SetText(bbs.config.KeyMacros[19], "CTRL-F10 MACRO");
        // The caller's name is drawn on the status line as it is.
        SetText(bbs.info.UserName, "\x1b[2J\x1b]0;NAME\x07");
        bbs.WriteAll(1);
        bbs.AddCaller(1, "ANN LEE", "PORTSMOUTH", 6, "Online");
        bbs.AddCaller(2, "RITA HAYES", "LEEDS", 26, "Main Board");
        // Sequences the local ANSI emulation does not know are shown as text.
        bbs.WriteMarkerScreens();
        Door("OLMTOP.PCB",
             "TOP\x1b]0;TITLE\x07\x1b[?1049l\x9b"
             "6n\r\n");
        Door("OLMWTOP.PCB", "");
        Door("OLMWBOT.PCB", "");
    }

    void Door(const std::string& name, const std::string& content) { bbs.WriteFile(bbs.door + "/" + name, content); }

    RunSetup Launch() {
        RunSetup setup = OlmSetup(bbs.home, bbs.door);
        setup.pty = true;
        return setup;
    }
};

TEST_F(ViewPty, TypedFunctionKeysArriveAsTheirScanCodes) {
    struct Case {
        const char* name;
        std::string typed;
        std::string macro;
    };
    const std::vector<Case> cases = {
        {"Shift-F1", "\x1b[1;2P", "SHIFT-F1 MACRO"},
        {"Shift-F1 in the old form", "\x1bO2P", "SHIFT-F1 MACRO"},
        {"Ctrl-F5", "\x1b[15;5~", "CTRL-F5 MACRO"},
        {"Ctrl-F10", "\x1b[21;5~", "CTRL-F10 MACRO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Process p(Launch());
        ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
        p.TypeLocal(c.typed);
        EXPECT_TRUE(p.WaitFor(c.macro, 10));
        // Alt-X, the sysop's exit key, ends the run with code 100.
        p.TypeLocal("\x1bx");
        EXPECT_EQ(p.Wait(10), 100);
    }
}

TEST_F(ViewPty, LoneEscIsAKeyNotTheStartOfOne) {
    Process p(Launch());
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    // Esc alone is swallowed by the key reader; the 2 after it is typed.
    p.TypeLocal("\x1b");
    p.Drain(0.3);
    p.TypeLocal("2\r");
    EXPECT_TRUE(p.WaitFor("EDIT", 10));
    p.TypeLocal("\x1bx");
    EXPECT_EQ(p.Wait(10), 100);
}

TEST_F(ViewPty, NoEscapeSequenceOfTheCallerReachesTheTerminal) {
    Process p(Launch());
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    p.Send("2\r");
    ASSERT_TRUE(p.WaitFor("EDIT", 10));
    // The caller types an escape sequence into the editor.
    p.Send("\x1b]0;TYPED\x07 hello");
    ASSERT_TRUE(p.WaitFor("hello", 10));
    ASSERT_TRUE(p.WaitForPty("hello", 10));
    p.TypeLocal("\x1bx");
    EXPECT_EQ(p.Wait(10), 100);
    p.Drain();

    // The terminal's own title and cursor report requests never come.
    EXPECT_EQ(p.term.find("\x1b]"), std::string::npos);
    EXPECT_EQ(p.term.find("\x1b[6n"), std::string::npos);
    // The alternate screen is left once, by the view at its end.
    std::size_t leave = p.term.find("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos);
    EXPECT_EQ(p.term.find("\x1b[?1049l", leave + 1), std::string::npos);
    // What the display file held is on the screen as glyphs: Esc is ←.
    EXPECT_NE(p.term.find("←]0;TITLE"), std::string::npos);
    EXPECT_NE(p.term.find("←[?1049l"), std::string::npos);
    EXPECT_NE(p.term.find("¢6n"), std::string::npos);  // CP437 9Bh is ¢
    EXPECT_NE(p.term.find("←]0;NAME"), std::string::npos);
}

}  // namespace

// Display files on both screens: what an ANSI caller's terminal shows
// (libvterm fed the bytes received) against the sysop's local screen (the
// screen dump), cell by cell; and the same files to a caller without ANSI.
// The local text area begins at screen row 3 under the status line, so
// caller row r is local row r + 2.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/support/bbs.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"

namespace {

// The display language: colour codes, macros with width suffixes and code
// page 437 art. The screen is cleared first, so
// both screens start from a clear screen with the cursor at home.
const std::string TopFile =
    "@CLS@@X1FWelcome, @USERNAME@, to @BOARDNAME@!@X07\r\n"
    "@X0EName:[@USERNAME:A20@] City:[@LOCATION@:B15@]@X07\r\n"
    "@X4FRed@X07 @X2AGreen@X07 @X8EBlinking yellow@X07 @XC0Black on blinking red@X07\r\n"
    "\r\n"
    "@X0B\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB  \xDA\xC4\xC4\xBF\r\n"
    "\xBA \xB0\xB1\xB2\xDB\xB2\xB1\xB0 \xBA  \xB3\xEA\xE9\xB3 \x9B\xE1\xF8\xAB\xFE\r\n"
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC  \xC0\xC4\xC4\xD9@X07\r\n"
    "@X0DNode @NODE@, @TIMELEFT@ minutes left; mail me@home or @@ @X07\r\n";

// A file of the caller's terminal type with its own ANSI sequences and the
// cursor macros (which send ANSI sequences too).
const std::string AnsiFile =
    "@GOTOXY:40,10@@X5FAt 40,10@X07\r\n"
    "\x1b[1;31mBright red\x1b[0m \x1b[44;33mBrown on blue\x1b[0m\r\n"
    "\x1b[7mReversed\x1b[0m \x1b[5;32mBlinking green\x1b[0m\r\n"
    "XXXXXXXXXX\x1b[10D\x1b[Kerased\r\n"
    "Moved: A@RIGHT@@RIGHT@B@LEFT@C @DOWN@down@UP@up\r\n"
    "\x1b[18;1HRow 18\x1b[17;5HAt row 17\r\n";

class Screens : public ::testing::Test {
protected:
    BbsTree bbs{1};
    std::string dumpPath;
    std::string shown;      // what the caller had received when the door asked
    std::string sysopTerm;  // what the sysop's terminal had received by then

    void SetUp() override {
        bbs.config.ComBaud = 38400;
        bbs.WriteAll(1);
        bbs.WriteFile(bbs.door + "/OLMTOP.PCB", TopFile);
        bbs.WriteFile(bbs.door + "/OLMWTOP.ANS", AnsiFile);
        bbs.WriteFile(bbs.door + "/OLMMID.PCB", "");
        dumpPath = bbs.root.path + "/screen.txt";
    }

    RunSetup Launch() {
        RunSetup setup = OlmSetup(bbs.home, bbs.door);
        setup.env["TAVERN_SCREEN_DUMP"] = dumpPath;
        return setup;
    }

    // Runs the door until it asks for the node (the files have all been
    // shown), takes the local screen, and ends the run.
    void RunToQuestion(Process& p, ScreenDump& local, const std::string& lastText) {
        ASSERT_TRUE(DumpWhen(
            p, dumpPath, local, [&](const ScreenDump& d) { return d.AllText().find(lastText) != std::string::npos; },
            10))
            << local.AllText() << p.err;
        p.Drain(0.2);
        ASSERT_TRUE(RequestDump(p, dumpPath, local));
        shown = p.caller;
        sysopTerm = p.term;
        p.Send("\r");
        EXPECT_EQ(p.Wait(10), 0) << p.err;
    }
};

// Both terminals (the caller's, and the sysop's, on which the program's
// view draws the local screen) are compared cell by cell with the screen.
void ExpectSameCells(const CallerScreen& term, int termRow, const ScreenDump& local, int localRow) {
    EXPECT_EQ(term.RowUtf8(termRow), local.RowUtf8(localRow));
    ExpectSameColours(term, termRow, local, localRow);
}

TEST_F(Screens, AnsiCallerSeesWhatTheLocalScreenShows) {
    RunSetup setup = Launch();
    setup.pty = true;
    Process p(setup);
    ScreenDump local;
    RunToQuestion(p, local, "Row 18");
    ASSERT_FALSE(HasFailure());

    CallerScreen caller(25, 80);
    caller.Feed(shown);
    for (int row = 1; row <= 21; ++row) {
        SCOPED_TRACE("caller row " + std::to_string(row));
        ExpectSameCells(caller, row, local, row + 2);
    }
    CallerScreen sysop(25, 80);
    sysop.FeedUtf8(sysopTerm);
    for (int row = 1; row <= 25; ++row) {
        SCOPED_TRACE("sysop's terminal row " + std::to_string(row));
        ExpectSameCells(sysop, row, local, row);
    }

    // What the files asked for, seen on the local screen; the clear-screen
    // code left the status line in place.
    EXPECT_EQ(local.RowUtf8(1).rfind(" User:ANN LEE ", 0), 0u) << local.RowUtf8(1);
    EXPECT_EQ(local.Attr(2, 1), 0x1F);
    EXPECT_EQ(local.RowUtf8(3), "Welcome, ANN LEE, to The Tavern!");
    EXPECT_EQ(local.Attr(3, 1), 0x1F);
    EXPECT_EQ(local.RowUtf8(4), "Name:[ANN LEE             ] City:[     PORTSMOUTH]");
    EXPECT_EQ(local.Attr(5, 1), 0x4F);
    EXPECT_EQ(local.Attr(5, 11), 0x8E);  // @X8E: bright yellow, blinking
    EXPECT_EQ(local.Attr(5, 27), 0xC0);  // @XC0: black on red, blinking
    EXPECT_EQ(local.RowUtf8(8), "║ ░▒▓█▓▒░ ║  │ΩΘ│ ¢ß°½■");
    EXPECT_EQ(local.RowUtf8(10), "Node 1, 60 minutes left; mail me@home or @@");
    EXPECT_EQ(local.Char(12, 40), U'A');  // @GOTOXY:40,10@
    EXPECT_EQ(local.Attr(12, 40), 0x5F);
    EXPECT_EQ(local.Attr(13, 1), 0x0C);   // ESC[1;31m
    EXPECT_EQ(local.Attr(13, 12), 0x16);  // ESC[44;33m
    EXPECT_EQ(local.Attr(14, 1), 0x70);   // ESC[7m
    EXPECT_EQ(local.Attr(14, 10), 0x82);  // ESC[5;32m
    EXPECT_EQ(local.RowUtf8(15), "erased");
    EXPECT_EQ(local.RowUtf8(16), "Moved: A  C     up");
    EXPECT_EQ(local.RowUtf8(17), "            down");
    EXPECT_EQ(local.RowUtf8(19), "    At row 17");
    EXPECT_EQ(local.RowUtf8(20), "Row 18");
}

// A file longer than the screen: the caller's whole screen scrolls, the
// local text area scrolls under the status line, which stays. Both show the
// file's last lines on the same screen rows.
TEST_F(Screens, LongFileScrollsOnlyTheLocalTextArea) {
    std::string file;
    for (int i = 1; i <= 40; ++i) {
        const char colour = "123456789ABCDEF"[i % 15];
        file += std::string("@X0") + colour + "Line " + std::to_string(i) + " \xB2\xB1\xB0@X07\r\n";
    }
    bbs.WriteFile(bbs.door + "/OLMTOP.PCB", file);
    std::remove((bbs.door + "/OLMWTOP.ANS").c_str());
    Process p(Launch());
    ScreenDump local;
    RunToQuestion(p, local, "Line 40 ");
    ASSERT_FALSE(HasFailure());
    CallerScreen caller(25, 80);
    caller.Feed(shown);
    for (int row = 3; row <= 25; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        ExpectSameCells(caller, row, local, row);
    }
    EXPECT_EQ(local.RowUtf8(24), "Line 40 ▓▒░");
    EXPECT_EQ(local.RowUtf8(1).rfind(" User:ANN LEE ", 0), 0u) << local.RowUtf8(1);
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(local.Attr(2, col), 0x1F) << col;
}

TEST_F(Screens, CallerWithoutAnsiGetsNoEscapeSequences) {
    SetText(bbs.info.Emulation, "ASC");
    bbs.WriteDoorInfo(1);
    Process p(Launch());
    ScreenDump local;
    RunToQuestion(p, local, "Node 1,");
    ASSERT_FALSE(HasFailure());
    const std::string& bytes = shown;
    // No colour codes, no clear sequence, and the ANSI file is not the
    // variant of this caller's terminal type.
    EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << bytes;
    // Lines end as the UART driver ends them: line feed, then carriage return.
    EXPECT_EQ(bytes.rfind("\x0c"
                          "Welcome, ANN LEE, to The Tavern!\n\r",
                          0),
              0u)
        << bytes;
    EXPECT_NE(bytes.find("\rName:[ANN LEE             ] City:[     PORTSMOUTH]\n\r"), std::string::npos);
    EXPECT_NE(bytes.find("\rRed Green Blinking yellow Black on blinking red\n\r"), std::string::npos);
    EXPECT_NE(bytes.find("\r\xBA \xB0\xB1\xB2\xDB\xB2\xB1\xB0 \xBA  \xB3\xEA\xE9\xB3 \x9B\xE1\xF8\xAB\xFE\n\r"),
              std::string::npos);
    EXPECT_EQ(bytes.find("Bright red"), std::string::npos);
    // The local screen shows the same text, in the console's grey.
    EXPECT_EQ(local.RowUtf8(3), "Welcome, ANN LEE, to The Tavern!");
    EXPECT_EQ(local.Attr(3, 1), 0x07);
}

// With no port configured the door runs locally: the caller's line gets
// nothing, whatever the door information file says.
TEST_F(Screens, NoPortMeansLocalModeAndNothingForTheLine) {
    bbs.config.ComBaud = 0;
    bbs.WriteConfig(1);
    bbs.info.LocalMode = 0;
    bbs.WriteDoorInfo(1);
    Process p(Launch());
    ScreenDump local;
    ASSERT_TRUE(DumpWhen(
        p, dumpPath, local, [](const ScreenDump& d) { return d.AllText().find("Node 1,") != std::string::npos; }, 10))
        << local.AllText() << p.err;
    p.Send("2\r");
    p.Drain(0.3);
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(10), 0);
    EXPECT_EQ(p.caller, "");
}

}  // namespace

// The status line as the sysop sees it: the door runs on a pseudo-terminal
// (TERM=xterm) with a caller on COM1; the sysop picks pages with Alt-1 ..
// Alt-0 and Alt-I (typed as Esc + key, as xterm sends them), and the two top
// rows are read from the screen dump and from the terminal itself.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/bbs.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"

namespace {

constexpr std::uint8_t StatusAttr = 0x1F;  // white on blue (the tree's colours)
constexpr std::uint8_t AlertAttr = 0x9E;   // yellow on blue with the blink bit
constexpr char MemoryMark = '#';

std::string Pad(const std::string& s, std::size_t n) {
    std::string t = s.substr(0, n);
    return t + std::string(n - t.size(), ' ');
}
std::string RightAligned(const std::string& s, std::size_t n) { return std::string(n - s.size(), ' ') + s; }
std::string Spaces(std::size_t n) { return std::string(n, ' '); }
const std::string Memory(10, MemoryMark);  // free memory: "<kilobytes>k", padded to 10

std::string Row1(const std::string& name, int minutes, const std::string& flags) {
    return " User:" + Pad(name, 30) + "     Time:" + RightAligned(std::to_string(minutes), 10) + "        Flags: [" +
           flags + "-] ";
}

std::string LocationRow(const std::string& right) { return " Location:" + Pad("PORTSMOUTH", 30) + right; }

// The row's text with the free-memory field (columns from..from+9) marked,
// after checking that it holds a kilobyte figure.
std::string MarkMemory(std::string row, const std::string& expected) {
    std::size_t at = expected.find(Memory);
    if (at == std::string::npos || row.size() < at + 10) return row;
    static const std::regex figure("[0-9]+k *");
    if (std::regex_match(row.substr(at, 10), figure)) row.replace(at, 10, Memory);
    return row;
}

std::string ScreenRow(const ScreenDump& d, int row) { return d.rows >= row ? ToUtf8(d.text[row - 1]) : ""; }

class StatusPages : public ::testing::Test {
protected:
    BbsTree bbs{1};
    std::string dumpPath;

    void SetUp() override {
        bbs.config.ComBaud = 38400;
        SetText(bbs.info.Password, "SECRET");
        bbs.info.SecondsLeft = 3599;
        bbs.info.SecurityLevel = 42;
        bbs.info.PageLength = 24;
        bbs.info.UploadBytes = 123456;
        bbs.info.UploadFiles = 12;
        bbs.info.DownloadBytes = 7890123;
        bbs.info.DownloadFiles = 345;
        bbs.info.SysopFlagS = 1;
        bbs.info.ForceFlagF = 1;
        bbs.WriteAll(1);
        for (const char* name : {"OLMTOP.PCB", "OLMWTOP.PCB", "OLMWMID.PCB", "OLMWBOT.PCB", "OLMEDIT.PCB"})
            bbs.WriteFile(bbs.door + "/" + name, "");
        bbs.WriteFile(bbs.door + "/OLMMID.PCB", "ASK ");
        dumpPath = bbs.root.path + "/screen.txt";
    }

    RunSetup Launch() {
        RunSetup setup = OlmSetup(bbs.home, bbs.door);
        setup.pty = true;
        setup.env["TAVERN_SCREEN_DUMP"] = dumpPath;
        return setup;
    }

    // Waits until row 2 reads `want` (free memory marked); the last dump is
    // kept in `dump`.
    bool WaitForRow2(Process& p, const std::string& want, ScreenDump& dump) {
        return DumpWhen(p, dumpPath, dump,
                        [&](const ScreenDump& d) { return MarkMemory(ScreenRow(d, 2), want) == want; });
    }

    static void ExpectAttrs(const ScreenDump& d, int row, int from, int to, std::uint8_t attr) {
        for (int c = from; c <= to; ++c) EXPECT_EQ(d.Attr(row, c), attr) << "row " << row << " column " << c;
    }
};

TEST_F(StatusPages, EachPageTheSysopSelects) {
    const std::string row1 = Row1("ANN LEE", 59, "AScqF");
    const std::string page1 = LocationRow(" Heap memory: " + Memory + Spaces(16));
    const std::string other = LocationRow(Spaces(23) + Memory + Spaces(7));
    struct Case {
        const char* what;
        std::string keys;
        std::string row2;
    };
    const std::vector<Case> cases = {
        {"page 2",
         "\x1b"
         "2",
         LocationRow(" UL:" + Pad("123456(12)", 16) + " DL:" + Pad("7890123(345)", 16))},
        {"page 1",
         "\x1b"
         "1",
         page1},
        {"page 3 before any event",
         "\x1b"
         "3",
         LocationRow(" Next event:" + Pad("00:00 BBS Reset ", 28))},
        {"page 4",
         "\x1b"
         "4",
         LocationRow(" ConfAxx: [VIP] Securitylevel: [ 42]    ")},
        {"page 9",
         "\x1b"
         "9",
         " Hidden: No  Lines: 24" + Spaces(58)},
        {"page 10",
         "\x1b"
         "0",
         " Password:" + Pad("******", 30) + " Heap memory: " + Memory + Spaces(16)},
        {"page 7",
         "\x1b"
         "7",
         other},
        {"page 5",
         "\x1b"
         "5",
         other},
    };
    Process p(Launch());
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    ScreenDump d;
    ASSERT_TRUE(WaitForRow2(p, page1, d)) << "start-up shows page 1:\n" << ScreenRow(d, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.TypeLocal(c.keys);
        EXPECT_TRUE(WaitForRow2(p, c.row2, d)) << ScreenRow(d, 2) << "\n" << c.row2;
        EXPECT_EQ(ScreenRow(d, 1), row1);
        ExpectAttrs(d, 1, 1, 80, StatusAttr);
        ExpectAttrs(d, 2, 1, 80, StatusAttr);
    }
    p.TypeLocal("\x1bx");
    EXPECT_EQ(p.Wait(10), 100);
}

// Alt-I steps through pages 17 to 22 (the layout of any other page) and
// then back to page 1. Alt-2 between the presses makes every press visible.
TEST_F(StatusPages, AltICyclesThroughTheOtherPagesBackToPageOne) {
    const std::string page1 = LocationRow(" Heap memory: " + Memory + Spaces(16));
    const std::string page2 = LocationRow(" UL:" + Pad("123456(12)", 16) + " DL:" + Pad("7890123(345)", 16));
    const std::string other = LocationRow(Spaces(23) + Memory + Spaces(7));
    Process p(Launch());
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    ScreenDump d;
    for (int press = 1; press <= 8; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        p.TypeLocal(
            "\x1b"
            "2");
        ASSERT_TRUE(WaitForRow2(p, page2, d)) << ScreenRow(d, 2);
        p.TypeLocal("\x1bi");
        EXPECT_TRUE(WaitForRow2(p, press == 7 ? page1 : other, d)) << ScreenRow(d, 2);
    }
    p.TypeLocal("\x1bx");
    EXPECT_EQ(p.Wait(10), 100);
}

// The first event of a session is the built-in one at 00:00; when it has
// fired, the events file names the next one (a comment line and the line of
// the minute that just fired are not chosen).
TEST_F(StatusPages, NextEventAfterAnEventFired) {
    SetText(bbs.info.LogonTime, "23:59:00");
    bbs.info.SecondsLeft = 3600;
    bbs.WriteDoorInfo(1);
    bbs.WriteFile(bbs.system + "/EVENTS.1", "; 22:00 LOGOFF\r\n23:00 RUN MAIL\r\n00:00 BEEP 2\r\n");
    RunSetup setup = Launch();
    setup.env["TAVERN_CLOCK"] = "2026-12-22 23:59:54";
    Process p(setup);
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    p.TypeLocal(
        "\x1b"
        "3");
    ScreenDump d;
    EXPECT_TRUE(WaitForRow2(p, LocationRow(" Next event:" + Pad("00:00 BBS Reset ", 28)), d)) << ScreenRow(d, 2);
    EXPECT_EQ(ScreenRow(d, 1), Row1("ANN LEE", 60, "AScqF"));
    EXPECT_TRUE(DumpWhen(
        p, dumpPath, d,
        [&](const ScreenDump& s) {
            return ScreenRow(s, 2) == LocationRow(" Next event:" + Pad("23:00 Offline Door MAIL ", 28));
        },
        20))
        << ScreenRow(d, 2);
    // A minute of the caller's time has gone by midnight.
    EXPECT_EQ(ScreenRow(d, 1), Row1("ANN LEE", 59, "AScqF"));
    ExpectAttrs(d, 2, 1, 80, StatusAttr);
    p.TypeLocal("\x1bx");
    EXPECT_EQ(p.Wait(10), 100);
}

// A caller's chat request: the name on row 1 in the alert colour, which
// blinks; the rest of the row keeps the status colour. The terminal shows
// the same two rows as the dump, colours and blinking included.
TEST_F(StatusPages, ChatRequestBlinksTheNameOnScreenAndTerminal) {
    bbs.info.ChatRequest = 1;
    bbs.WriteDoorInfo(1);
    Process p(Launch());
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    ScreenDump d;
    ASSERT_TRUE(DumpWhen(p, dumpPath, d, [](const ScreenDump& s) { return s.rows == 25; }));
    EXPECT_EQ(ScreenRow(d, 1), Row1("ANN LEE", 59, "AScqF"));
    ExpectAttrs(d, 1, 1, 6, StatusAttr);
    ExpectAttrs(d, 1, 7, 36, AlertAttr);
    ExpectAttrs(d, 1, 37, 80, StatusAttr);

    // The view draws the model's cells on the terminal: the rows arrive as
    // text in the pseudo-terminal's bytes, and a terminal shows them as the
    // model holds them.
    ASSERT_TRUE(p.WaitForPty("ANN LEE", 10));
    ASSERT_TRUE(p.WaitForPty("PORTSMOUTH", 10));
    ASSERT_TRUE(p.WaitForPty("Flags: [AScqF-]", 10));
    p.Drain(0.5);
    CallerScreen term(25, 80);
    term.FeedUtf8(p.term);
    for (int row = 1; row <= 2; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(TrimRight(ToUtf8(term.Row(row))), TrimRight(ScreenRow(d, row)));
        ExpectSameColours(term, row, d, row);
    }
    p.TypeLocal("\x1bx");
    EXPECT_EQ(p.Wait(10), 100);
}

}  // namespace

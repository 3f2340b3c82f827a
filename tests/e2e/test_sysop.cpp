// The sysop at the local keyboard, end to end: the real door on a
// pseudo-terminal (the sysop's keys typed there as an xterm sends them), a
// caller on COM1, the local screen read from the screen dump and the
// caller's screen from a terminal emulator.
#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

#include "kit/session/records.h"
#include "tests/support/bbs.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"

namespace {

// Keys as an xterm sends them.
const std::string F1 = "\x1bOP";
const std::string F3 = "\x1bOR";
const std::string F10 = "\x1b[21~";
const std::string AltH = "\x1bh";
const std::string AltM = "\x1bm";
const std::string AltV = "\x1bv";
const std::string AltX = "\x1bx";
const std::string AltQ = "\x1bq";
const std::string PgUp = "\x1b[5~";
const std::string PgDn = "\x1b[6~";

constexpr std::uint8_t StatusAttr = 15 + 16 * 1;  // the tree's status colours

// The caller's terminal is a BBS one: ESC [2J also homes the cursor there,
// as ANSI.SYS does (a VT100 leaves it where it was).
void Show(CallerScreen& screen, const std::string& received) {
    std::string bytes;
    for (std::size_t i = 0; i < received.size();) {
        if (received.compare(i, 4, "\x1b[2J") == 0) {
            bytes += "\x1b[2J\x1b[H";
            i += 4;
        } else {
            bytes += received[i++];
        }
    }
    screen.Feed(bytes);
}

// The rows of a screen, top to bottom, trailing spaces trimmed.
std::vector<std::string> Rows(const CallerScreen& s) {
    std::vector<std::string> rows;
    for (int r = 1; r <= s.rows(); ++r) rows.push_back(s.RowUtf8(r));
    return rows;
}
std::vector<std::string> Rows(const ScreenDump& d) {
    std::vector<std::string> rows;
    for (int r = 1; r <= d.rows; ++r) rows.push_back(d.RowUtf8(r));
    return rows;
}

// The first row (1-based) that holds `text`, 0 when none does.
int RowWith(const std::vector<std::string>& rows, const std::string& text) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].find(text) != std::string::npos) return static_cast<int>(i) + 1;
    return 0;
}

bool Holds(const std::vector<std::string>& rows, const std::string& text) { return RowWith(rows, text) != 0; }

class SysopKeys : public ::testing::Test {
protected:
    BbsTree bbs{1};
    std::string dump;

    void SetUp() override {
        dump = bbs.root.path + "/screen.dump";
        bbs.config.ComBaud = 38400;
        bbs.WriteAll(1);
        bbs.AddCaller(1, "ANN LEE", "PORTSMOUTH", 6, "Online");
        bbs.AddCaller(2, "RITA HAYES", "LEEDS", 6, "Online");
        for (const char* name : {"OLMTOP.PCB", "OLMWTOP.PCB", "OLMWMID.PCB", "OLMWBOT.PCB"}) Door(name, "");
        Door("OLMMID.PCB", "ASK ");
        Door("OLMEDIT.PCB", "EDIT\r\n");
        Door("OLMNOT.PCB", "NOT\r\n");
        Door("OLMSEND.PCB", "SENT\r\n");
        Lang("CHATSTAR.PCB", "CHAT STARTS\r\n");
        Lang("CHATEND.PCB", "CHAT ENDS\r\n");
    }

    void Door(const std::string& name, const std::string& content) { bbs.WriteFile(bbs.door + "/" + name, content); }
    void Lang(const std::string& name, const std::string& content) { bbs.WriteFile(bbs.lang + "/" + name, content); }

    RunSetup Launch() {
        RunSetup setup = OlmSetup(bbs.home, bbs.door);
        setup.pty = true;
        setup.holdLine = true;
        setup.env["TAVERN_SCREEN_DUMP"] = dump;
        return setup;
    }

    // Waits until the caller's screen, fed everything received so far,
    // satisfies done.
    template <typename Pred>
    bool CallerWhen(Process& p, Pred done, double seconds = 10) {
        const double end = SecondsNow() + seconds;
        do {
            CallerScreen screen;
            Show(screen, p.caller);
            if (done(screen)) return true;
            p.Drain(0.05);
        } while (SecondsNow() < end);
        return false;
    }
    bool CallerShows(Process& p, const std::string& text, double seconds = 10) {
        return CallerWhen(
            p, [&](const CallerScreen& s) { return Holds(Rows(s), text); }, seconds);
    }
    template <typename Pred>
    bool LocalWhen(Process& p, ScreenDump& d, Pred done, double seconds = 10) {
        return DumpWhen(p, dump, d, done, seconds);
    }
    bool LocalShows(Process& p, ScreenDump& d, const std::string& text) {
        return LocalWhen(p, d, [&](const ScreenDump& s) { return Holds(Rows(s), text); });
    }

    int NodeStatus() {
        std::string rec = bbs.ReadFile(bbs.system + "/NODE.1");
        if (rec.size() != sizeof(NodeStatusRecord)) return -1;
        return static_cast<unsigned char>(rec[offsetof(NodeStatusRecord, Status)]);
    }

    std::string Log() { return bbs.ReadFile(bbs.log + "/LOG1.TXT"); }
};

// hh:mm:ss, two spaces, the text, CR LF: the log's line for an event.
std::string LogLine(const std::string& text) { return "\\d\\d:\\d\\d:\\d\\d  " + text + "\r\n"; }

TEST_F(SysopKeys, LineChatReachesBothScreensAndIsLogged) {
    Process p(Launch());
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    p.TypeLocal(F1);
    ASSERT_TRUE(p.WaitFor("CHAT STARTS", 10));
    // Other nodes see this node in a sysop chat while it runs.
    EXPECT_EQ(NodeStatus(), 17);

    p.TypeLocal("hello sysop\r");
    ASSERT_TRUE(CallerShows(p, "hello sysop"));
    p.Send("hi from caller\r");
    ASSERT_TRUE(CallerShows(p, "hi from caller"));

    CallerScreen caller;
    Show(caller, p.caller);
    const std::vector<std::string> shown = Rows(caller);
    const int sysopRow = RowWith(shown, "hello sysop");
    EXPECT_EQ(RowWith(shown, "hi from caller"), sysopRow + 1);
    // Each writer's characters come in the writer's colour.
    const int sysopCol = static_cast<int>(shown[sysopRow - 1].find("hello")) + 1;
    EXPECT_EQ(caller.Cell(sysopRow, sysopCol).fg, 0x0E);
    EXPECT_EQ(caller.Cell(sysopRow + 1, 1).fg, 0x0B);

    // The local screen shows the same two lines, below the status line.
    ScreenDump local;
    ASSERT_TRUE(LocalShows(p, local, "hi from caller")) << local.AllText();
    const std::vector<std::string> rows = Rows(local);
    const int localRow = RowWith(rows, "hello sysop");
    ASSERT_NE(localRow, 0) << local.AllText();
    EXPECT_EQ(rows[localRow - 1], shown[sysopRow - 1]);
    EXPECT_EQ(rows[localRow], shown[sysopRow]);
    EXPECT_EQ(local.Attr(localRow, sysopCol), 0x0E);
    EXPECT_EQ(local.Attr(localRow + 1, 1), 0x0B);
    EXPECT_EQ(NodeStatus(), 17);

    p.TypeLocal(F1);
    ASSERT_TRUE(p.WaitFor("CHAT ENDS", 10));
    // The key reader hands the door a carriage return: the empty answer ends it.
    EXPECT_EQ(p.Wait(10), 0) << p.err;
    EXPECT_TRUE(
        std::regex_match(Log(), std::regex(LogLine("Sysop started linechat\\.") + LogLine("Sysop ended linechat\\."))))
        << Log();
}

TEST_F(SysopKeys, SplitChatFramesTwoWindowsAndClearsAtTheEnd) {
    std::string frame = "@CLS@" + std::string(79, '=') + "\r\n";
    for (int row = 2; row <= 10; ++row) frame += "|\r\n";
    frame += std::string(79, '-') + "\r\n";
    for (int row = 12; row <= 21; ++row) frame += "|\r\n";
    frame += std::string(79, '=');
    Lang("SPLIT.PCB", frame);

    Process p(Launch());
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    // The sysop answers the door's question, then breaks in.
    p.TypeLocal("2");
    ASSERT_TRUE(p.WaitFor("ASK 2", 10));
    p.TypeLocal(F3);
    ASSERT_TRUE(p.WaitFor("ANN LEE", 10));
    EXPECT_EQ(NodeStatus(), 17);
    p.TypeLocal("from the sysop");
    ASSERT_TRUE(CallerShows(p, "from the sysop"));
    p.Send("from the caller");
    ASSERT_TRUE(CallerShows(p, "from the caller"));

    CallerScreen caller;
    Show(caller, p.caller);
    EXPECT_EQ(caller.RowUtf8(1), std::string(79, '='));
    EXPECT_EQ(caller.RowUtf8(2), "|from the sysop");
    EXPECT_EQ(caller.RowUtf8(11), std::string(59, '-') + "Sysop Sam    " + std::string(7, '-'));
    EXPECT_EQ(caller.RowUtf8(12), "|from the caller");
    EXPECT_EQ(caller.RowUtf8(22), std::string(59, '=') + "ANN LEE      " + std::string(7, '='));
    EXPECT_EQ(caller.Cell(2, 2).fg, 0x0E);
    EXPECT_EQ(caller.Cell(12, 2).fg, 0x0B);

    // The local screen is the same picture, two rows down under the status line.
    ScreenDump local;
    ASSERT_TRUE(LocalShows(p, local, "from the caller")) << local.AllText();
    for (int row = 1; row <= 22; ++row) EXPECT_EQ(local.RowUtf8(row + 2), caller.RowUtf8(row)) << "row " << row;
    EXPECT_EQ(local.Attr(4, 2), 0x0E);
    EXPECT_EQ(local.Attr(14, 2), 0x0B);
    EXPECT_NE(local.RowUtf8(1).find("User:"), std::string::npos);

    p.TypeLocal(F1);
    // The answer typed before the chat stands: the door goes on to the editor.
    ASSERT_TRUE(p.WaitFor("EDIT", 10));
    CallerScreen after;
    Show(after, p.caller);
    EXPECT_FALSE(Holds(Rows(after), "from the"));
    EXPECT_FALSE(Holds(Rows(after), "===="));
    ASSERT_TRUE(LocalShows(p, local, "EDIT")) << local.AllText();
    EXPECT_FALSE(Holds(Rows(local), "from the")) << local.AllText();
    EXPECT_FALSE(Holds(Rows(local), "====")) << local.AllText();

    p.TypeLocal(AltX);
    EXPECT_EQ(p.Wait(10), 100);
    EXPECT_TRUE(std::regex_match(
        Log(), std::regex(LogLine("Sysop started splitchat\\.") + LogLine("Sysop ended splitchat\\."))))
        << Log();
}

// The line chat reads the sysop's keys through its own key reader, which
// knows the session keys; the split chat knows only its own few.
TEST_F(SysopKeys, SysopKeysInsideTheChats) {
    Lang("SPLIT.PCB", "@CLS@SPLIT FRAME\r\n");
    struct Case {
        const char* name;
        std::string chat;  // the key that starts it
        std::string key;   // typed during the chat
        int code;          // -1: the chat goes on
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"Alt-X in the line chat", F1, AltX, 100, "Sysop exit."},
        {"Alt-H in the line chat", F1, AltH, 0, "Sysop hangup."},
        {"Alt-X in the split chat", F3, AltX, -1, nullptr},
        {"Alt-H in the split chat", F3, AltH, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Process p(Launch());
        ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
        p.TypeLocal(c.chat);
        ASSERT_TRUE(p.WaitFor(c.chat == F1 ? "CHAT STARTS" : "SPLIT FRAME", 10));
        p.TypeLocal(c.key);
        if (c.code >= 0) {
            EXPECT_EQ(p.Wait(10), c.code);
            EXPECT_TRUE(p.WaitForPty(c.reason, 2)) << p.term;
            continue;
        }
        p.TypeLocal("still chatting");
        EXPECT_TRUE(CallerShows(p, "still chatting"));
        // F1 ends the chat; the door takes the empty answer and ends.
        p.TypeLocal(F1);
        EXPECT_EQ(p.Wait(10), 0);
    }
}

// The viewer started from the split chat draws the frame again afterwards;
// the sysop types on where the window's text stopped.
TEST_F(SysopKeys, ViewerFromTheSplitChat) {
    Lang("SPLIT.PCB", "@CLS@SPLIT FRAME\r\n");
    const std::string file = bbs.root.path + "/NOTICE.TXT";
    bbs.WriteFile(file, "THE NOTICE\r\n");
    Process p(Launch());
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    p.TypeLocal(F3);
    ASSERT_TRUE(p.WaitFor("SPLIT FRAME", 10));
    p.TypeLocal("before");
    ASSERT_TRUE(CallerShows(p, "before"));
    p.TypeLocal(AltV);
    ASSERT_TRUE(p.WaitFor("The sysop is showing you a file.", 10));
    p.Drain(0.2);
    p.TypeLocal(file + "\r");
    ASSERT_TRUE(p.WaitFor("Press any key", 10));
    const std::size_t pausedAt = p.caller.size();
    p.Send("x");
    ASSERT_TRUE(CallerWhen(
        p, [&](const CallerScreen&) { return p.caller.find("SPLIT FRAME", pausedAt) != std::string::npos; }));
    p.TypeLocal("after");
    ASSERT_TRUE(CallerShows(p, "after"));
    CallerScreen caller;
    Show(caller, p.caller);
    EXPECT_EQ(caller.RowUtf8(1), "SPLIT FRAME");
    // The frame is drawn again, not the text: "after" goes on from column 8.
    EXPECT_EQ(caller.RowUtf8(2), "       after");
    ScreenDump local;
    ASSERT_TRUE(LocalShows(p, local, "after")) << local.AllText();
    EXPECT_EQ(local.RowUtf8(3), "SPLIT FRAME") << local.AllText();
    EXPECT_EQ(local.RowUtf8(4), "       after") << local.AllText();
    EXPECT_FALSE(Holds(Rows(local), "Enter local filename")) << local.AllText();
    EXPECT_EQ(p.caller.find(file), std::string::npos);
    p.TypeLocal(F1);
    EXPECT_EQ(p.Wait(10), 0);
}

TEST_F(SysopKeys, ViewedFileReachesTheCallerButNotThePrompt) {
    const std::string file = bbs.root.path + "/SECRETNAME.TXT";
    bbs.WriteFile(file, "FILE BODY LINE\r\n");
    Process p(Launch());
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    p.TypeLocal(AltV);
    ASSERT_TRUE(p.WaitFor("The sysop is showing you a file.", 10));
    ScreenDump local;
    ASSERT_TRUE(LocalShows(p, local, "Enter local filename to view:")) << local.AllText();
    p.TypeLocal(file + "\r");
    ASSERT_TRUE(p.WaitFor("Press any key", 10));
    EXPECT_NE(p.caller.find("Here it comes:"), std::string::npos);
    EXPECT_NE(p.caller.find("FILE BODY LINE"), std::string::npos);

    // The prompt is gone from the local screen; the file is there.
    ASSERT_TRUE(LocalShows(p, local, "Press any key")) << local.AllText();
    EXPECT_FALSE(Holds(Rows(local), "Enter local filename")) << local.AllText();
    EXPECT_FALSE(Holds(Rows(local), "SECRETNAME")) << local.AllText();
    EXPECT_TRUE(Holds(Rows(local), "FILE BODY LINE")) << local.AllText();

    p.Send("x");
    p.Drain(0.3);
    p.TypeLocal(AltX);
    EXPECT_EQ(p.Wait(10), 100);
    EXPECT_EQ(p.caller.find("Enter local filename"), std::string::npos);
    EXPECT_EQ(p.caller.find("SECRETNAME"), std::string::npos);
}

// The file name is typed with the console's own line editing, seen on the
// local screen only; a name that names no file shows nothing, and the key
// prompt still follows.
TEST_F(SysopKeys, ViewerNameIsEditedLocally) {
    Process p(Launch());
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    p.TypeLocal(AltV);
    ASSERT_TRUE(p.WaitFor("The sysop is showing you a file.", 10));
    p.TypeLocal("NOSUCHX");
    ScreenDump d;
    ASSERT_TRUE(LocalShows(p, d, "Enter local filename to view:NOSUCHX")) << d.AllText();
    p.TypeLocal("\x7f");
    ASSERT_TRUE(LocalWhen(p, d, [](const ScreenDump& s) {
        return Holds(Rows(s), "Enter local filename to view:NOSUCH") && !Holds(Rows(s), "NOSUCHX");
    })) << d.AllText();
    p.TypeLocal("\r");
    ASSERT_TRUE(p.WaitFor("Press any key", 10));
    EXPECT_EQ(p.caller.find("NOSUCH"), std::string::npos);
    p.Send("x");
    p.Drain(0.3);
    p.TypeLocal(AltH);
    EXPECT_EQ(p.Wait(10), 0);
    // The closing report stays readable on the sysop's terminal.
    const std::size_t banner = p.term.rfind("TAVERN Doorkit Version 1.1Beta");
    ASSERT_NE(banner, std::string::npos) << p.term;
    const std::string report = p.term.substr(banner);
    std::string rule;
    for (int i = 0; i < 76; ++i) rule += "\u2500";
    const std::size_t closing = report.find("\u25a0 Closing Comport."), reason = report.find("\u25a0 Sysop hangup.");
    ASSERT_NE(reason, std::string::npos) << report;
    EXPECT_LT(report.find(rule), closing);
    EXPECT_LT(closing, reason);
}

TEST_F(SysopKeys, StatusLineHiddenAndShownAgain) {
    Process p(Launch());
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    ScreenDump before;
    ASSERT_TRUE(LocalShows(p, before, "ASK")) << before.AllText();
    ASSERT_NE(before.RowUtf8(1).find("User:ANN LEE"), std::string::npos) << before.AllText();

    auto statusRows = [](const ScreenDump& d, bool shown) {
        for (int row = 1; row <= 2; ++row)
            for (int col = 1; col <= 80; ++col)
                if (d.Attr(row, col) != (shown ? StatusAttr : 0)) return false;
        return shown ? d.RowUtf8(1).find("User:") != std::string::npos : d.RowUtf8(1).empty() && d.RowUtf8(2).empty();
    };
    p.TypeLocal(F10);
    ScreenDump hidden;
    ASSERT_TRUE(LocalWhen(p, hidden, [&](const ScreenDump& d) { return statusRows(d, false); })) << hidden.AllText();
    EXPECT_EQ(hidden.cursorRow, before.cursorRow);
    EXPECT_EQ(hidden.cursorCol, before.cursorCol);
    EXPECT_EQ(hidden.RowUtf8(before.cursorRow), before.RowUtf8(before.cursorRow));
    // Other keys redraw the status line only while it is shown.
    p.TypeLocal(
        "\x1b"
        "c");  // Alt-C, the C flag
    p.Drain(0.3);
    ASSERT_TRUE(RequestDump(p, dump, hidden));
    EXPECT_TRUE(statusRows(hidden, false)) << hidden.AllText();

    p.TypeLocal(F10);
    ScreenDump shown;
    ASSERT_TRUE(LocalWhen(p, shown, [&](const ScreenDump& d) { return statusRows(d, true); })) << shown.AllText();
    EXPECT_EQ(shown.cursorRow, before.cursorRow);
    EXPECT_EQ(shown.cursorCol, before.cursorCol);
    EXPECT_NE(shown.RowUtf8(1).find("[AsCqf-]"), std::string::npos) << shown.RowUtf8(1);

    // Typing goes on where the cursor stayed.
    p.Send("7");
    ASSERT_TRUE(LocalShows(p, shown, "ASK 7")) << shown.AllText();
    EXPECT_EQ(RowWith(Rows(shown), "ASK 7"), before.cursorRow);
    p.TypeLocal(AltX);
    EXPECT_EQ(p.Wait(10), 100);
}

TEST_F(SysopKeys, FiftyLinesAndBack) {
    Process p(Launch());
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    ScreenDump d;
    ASSERT_TRUE(LocalShows(p, d, "ASK")) << d.AllText();
    const int askRow = RowWith(Rows(d), "ASK");
    ASSERT_EQ(d.rows, 25);

    p.TypeLocal(AltM);
    ASSERT_TRUE(LocalWhen(p, d, [](const ScreenDump& s) { return s.rows == 50; })) << d.rows;
    EXPECT_EQ(RowWith(Rows(d), "ASK"), askRow);
    EXPECT_NE(d.RowUtf8(1).find("User:ANN LEE"), std::string::npos);
    for (int row = 26; row <= 50; ++row) EXPECT_EQ(d.RowUtf8(row), "") << row;

    p.TypeLocal(AltM);
    ASSERT_TRUE(LocalWhen(p, d, [](const ScreenDump& s) { return s.rows == 25; })) << d.rows;
    EXPECT_EQ(RowWith(Rows(d), "ASK"), askRow);
    EXPECT_NE(d.RowUtf8(1).find("User:ANN LEE"), std::string::npos);

    // The session goes on: the caller's answer lands behind the question.
    p.Send("7");
    ASSERT_TRUE(LocalShows(p, d, "ASK 7")) << d.AllText();
    p.TypeLocal(AltX);
    EXPECT_EQ(p.Wait(10), 100);
}

// PgUp and PgDn give and take five minutes; the status line follows, and
// taking the last of the caller's time ends the session at once.
// A session that starts in 50 lines on a 50-row screen switches down to 25
// and back; with the status line hidden the whole screen is text.
TEST_F(SysopKeys, FiftyLineSessionWithoutStatusLine) {
    bbs.config.Lines25 = 0;
    bbs.config.Lines50 = 1;
    bbs.WriteConfig(1);
    RunSetup setup = Launch();
    setup.env["TAVERN_SCREEN_ROWS"] = "50";
    Process p(setup);
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    ScreenDump d;
    ASSERT_TRUE(LocalShows(p, d, "ASK")) << d.AllText();
    ASSERT_EQ(d.rows, 50);
    const int askRow = RowWith(Rows(d), "ASK");
    p.TypeLocal(F10);
    ASSERT_TRUE(LocalWhen(p, d, [](const ScreenDump& s) { return s.RowUtf8(1).empty(); })) << d.AllText();
    p.TypeLocal(AltM);
    ASSERT_TRUE(LocalWhen(p, d, [](const ScreenDump& s) { return s.rows == 25; })) << d.rows;
    EXPECT_EQ(d.RowUtf8(1), "");
    EXPECT_EQ(RowWith(Rows(d), "ASK"), askRow);
    p.TypeLocal(F10);
    ASSERT_TRUE(LocalWhen(p, d, [](const ScreenDump& s) { return !s.RowUtf8(1).empty(); })) << d.AllText();
    EXPECT_NE(d.RowUtf8(1).find("User:ANN LEE"), std::string::npos);
    EXPECT_EQ(RowWith(Rows(d), "ASK"), askRow);
    p.Send("7");
    ASSERT_TRUE(LocalShows(p, d, "ASK 7")) << d.AllText();
    p.TypeLocal(AltX);
    EXPECT_EQ(p.Wait(10), 100);
}

TEST_F(SysopKeys, TimeKeysChangeTheCallersTime) {
    bbs.info.SecondsLeft = 600;
    bbs.WriteDoorInfo(1);
    Lang("NOTIME.PCB", "NO TIME LEFT\r\n");
    Process p(Launch());
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    auto minutes = [](const ScreenDump& d) { return d.RowUtf8(1).substr(46, 10); };
    ScreenDump d;
    ASSERT_TRUE(LocalShows(p, d, "ASK")) << d.AllText();
    EXPECT_EQ(minutes(d), "        10");
    p.TypeLocal(PgUp);
    EXPECT_TRUE(LocalWhen(p, d, [&](const ScreenDump& s) { return minutes(s) == "        15"; })) << d.RowUtf8(1);
    for (int i = 0; i < 3; ++i) p.TypeLocal(PgDn);
    EXPECT_EQ(p.Wait(10), 0);
    EXPECT_NE(p.caller.find("NO TIME LEFT"), std::string::npos) << p.caller;
    EXPECT_TRUE(p.WaitForPty("Usertime expired", 2)) << p.term;
}

// Alt-Q opens the capture file, which then gets what the caller sees, and
// closes it again.
TEST_F(SysopKeys, CaptureKeyOpensAndClosesTheCapture) {
    const std::string capture = bbs.log + "/TAVCAP.1";
    Process p(Launch());
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    p.TypeLocal(AltQ);
    ScreenDump d;
    ASSERT_TRUE(LocalWhen(p, d, [](const ScreenDump& s) { return s.RowUtf8(1).find("[AscQf-]") != std::string::npos; }))
        << d.RowUtf8(1);
    EXPECT_TRUE(bbs.Exists(capture));
    p.Send("2");
    ASSERT_TRUE(p.WaitFor("ASK 2", 10));
    p.TypeLocal(AltQ);
    ASSERT_TRUE(LocalWhen(p, d, [](const ScreenDump& s) { return s.RowUtf8(1).find("[Ascqf-]") != std::string::npos; }))
        << d.RowUtf8(1);
    p.Send("\rafter\x18");
    EXPECT_EQ(p.Wait(10), 0);
    // What was shown while capture was on, and nothing after.
    EXPECT_EQ(bbs.ReadFile(capture), "2");
}

TEST_F(SysopKeys, HangUpAndExitKeysEndTheSession) {
    SetText(bbs.config.ModemHangupText, "ATH");
    bbs.WriteConfig(1);
    struct Case {
        const char* key;
        std::string typed;
        int code;
        const char* reason;
        bool connected;  // the caller's line after the end
    };
    const std::vector<Case> cases = {
        {"Alt-H", AltH, 0, "Sysop hangup.", false},
        {"Alt-X", AltX, 100, "Sysop exit.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Process p(Launch());
        ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
        const std::size_t sent = p.caller.size();
        p.TypeLocal(c.typed);
        EXPECT_EQ(p.Wait(10), c.code);
        EXPECT_TRUE(p.WaitForPty(c.reason, 2)) << p.term;
        EXPECT_EQ(p.term.find("BBS closed with error"), std::string::npos);
        EXPECT_EQ(p.CallerConnected(), c.connected);
        // The modem's hang-up text goes out only with the hang-up.
        EXPECT_EQ(p.caller.substr(sent), c.connected ? "" : "ATH\r\r");
        // Other nodes see the node inactive.
        EXPECT_EQ(NodeStatus(), 0);
    }
}

}  // namespace

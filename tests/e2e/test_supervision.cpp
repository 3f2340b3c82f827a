// The session watched while the door waits, end to end: a LOGOFF event,
// the caller's time running out, a caller who stops typing, an incoming
// call while the sysop uses the door locally. The test clock runs fast;
// which minute a session ended in is read from events that fire around it.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kit/session/records.h"
#include "platform/dos/cp437.h"
#include "tests/support/bbs.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"
#include "tests/support/tcp_caller.h"

namespace {

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The closing report's reason line as the console shows it.
std::string ReasonLine(const std::string& reason) { return Cp437ToUtf8("\xFE " + reason) + "\n"; }

class Supervision : public ::testing::Test {
protected:
    BbsTree bbs{1};

    void SetUp() override {
        bbs.config.ComBaud = 38400;
        SetText(bbs.config.ModemHangupText, "ATH");
        bbs.WriteAll(1);
        bbs.AddCaller(1, "ANN LEE", "PORTSMOUTH", 6, "Online");
        for (const char* name : {"OLMTOP.PCB", "OLMWTOP.PCB", "OLMWMID.PCB", "OLMWBOT.PCB"}) Door(name, "");
        Door("OLMMID.PCB", "ASK ");
        Door("OLMNOT.PCB", "NOT\r\n");
    }

    void Door(const std::string& name, const std::string& content) { bbs.WriteFile(bbs.door + "/" + name, content); }
    void Lang(const std::string& name, const std::string& content) { bbs.WriteFile(bbs.lang + "/" + name, content); }
    void Events(const std::string& lines) { bbs.WriteFile(bbs.system + "/EVENTS.1", lines); }
    void Session(const char* logonTime, int secondsLeft) {
        SetText(bbs.info.LogonTime, logonTime);
        bbs.info.SecondsLeft = secondsLeft;
        bbs.WriteDoorInfo(1);
    }

    RunSetup Launch(const std::string& clock, const std::string& rate) {
        RunSetup setup = OlmSetup(bbs.home, bbs.door);
        setup.env["TAVERN_CLOCK"] = "2026-12-22 " + clock;
        setup.env["TAVERN_CLOCK_RATE"] = rate;
        return setup;
    }
};

// The built-in midnight event is the session's first; only when it fires is
// the events file read, and its LOGOFF line then ends the session.
TEST_F(Supervision, LogoffEventEndsTheSession) {
    Session("23:59:00", 3600);
    Events("; the nightly maintenance\r\n00:01 LOGOFF\r\n03:00 RESET\r\n");
    Lang("LOGOFF.PCB", "@X0CThe board closes now, @USERNAME@.\r\n");
    Process p(Launch("23:59:50", "20"));
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    EXPECT_EQ(p.Wait(20), 0) << p.err;
    EXPECT_NE(p.caller.find("The board closes now, ANN LEE."), std::string::npos) << p.caller;
    EXPECT_NE(p.err.find(ReasonLine("Forced logoff")), std::string::npos) << p.err;
    // The LOGOFF file comes first, then the modem is hung up.
    const std::size_t shown = p.caller.find("The board closes now");
    EXPECT_EQ(p.caller.find("ATH\r\r"), p.caller.size() - 5);
    EXPECT_LT(shown, p.caller.size() - 5);
    std::string node = bbs.ReadFile(bbs.system + "/NODE.1");
    ASSERT_EQ(node.size(), sizeof(NodeStatusRecord));
    EXPECT_EQ(node[offsetof(NodeStatusRecord, Status)], 0);
}

// Logged on at 10:00 with four minutes: the warning at 10:02 (two minutes
// left), once; at 10:04 the NOTIME screen, as it is written, and the end.
TEST_F(Supervision, TimeLimitWarnsOnceThenEnds) {
    Session("10:00:00", 240);
    Lang("NOTIME.PCB", "@X0CNo time left, @USERNAME@!\r\n");
    Process p(Launch("10:00:00", "60"));
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    EXPECT_EQ(p.Wait(20), 0) << p.err;
    EXPECT_EQ(Count(p.caller, "Your time is almost up!"), 1u) << p.caller;
    // Shown without expansion: the codes reach the caller as typed.
    const std::size_t notime = p.caller.find("@X0CNo time left, @USERNAME@!");
    ASSERT_NE(notime, std::string::npos) << p.caller;
    EXPECT_LT(p.caller.find("Your time is almost up!"), notime);
    EXPECT_NE(p.err.find(ReasonLine("Usertime expired")), std::string::npos) << p.err;
    EXPECT_EQ(p.caller.substr(p.caller.size() - 5), "ATH\r\r");
}

// No key for five minute boundaries ends the session: at the fifth when
// the wait began in a minute other than 0, at the sixth when it began in
// minute 0. Two TYPE events bracket the end: the one in the minute before
// it is shown, the one in its minute is not.
TEST_F(Supervision, CallerWhoTypesNothingIsTimedOut) {
    Session("23:50:00", 3600);
    Lang("EARLY.PCB", "EARLY EVENT\r\n");
    Lang("LATE.PCB", "LATE EVENT\r\n");
    struct Case {
        const char* start;
        const char* events;
    };
    const std::vector<Case> cases = {
        {"23:58:30", "00:02 TYPE EARLY\r\n00:03 TYPE LATE\r\n"},
        {"00:00:10", "00:05 TYPE EARLY\r\n00:06 TYPE LATE\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        Events(c.events);
        Process p(Launch(c.start, "120"));
        ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
        EXPECT_EQ(p.Wait(20), 0) << p.err;
        EXPECT_NE(p.err.find(ReasonLine("User timeout")), std::string::npos) << p.err;
        EXPECT_NE(p.caller.find("EARLY EVENT"), std::string::npos) << p.caller;
        EXPECT_EQ(p.caller.find("LATE EVENT"), std::string::npos) << p.caller;
        EXPECT_EQ(p.caller.substr(p.caller.size() - 5), "ATH\r\r");
    }
}

// The sysop uses the door locally on a node whose line listens for callers:
// a call coming in is announced on the status line; the door neither
// answers it nor sends it anything.
TEST_F(Supervision, IncomingCallWhileLocalShowsOnTheStatusLine) {
    bbs.info.LocalMode = 1;
    bbs.config.RingAlert = 1;
    bbs.config.RingFlash = 1;
    bbs.WriteAll(1);
    const int port = FreeTcpPort();
    const std::string dump = bbs.root.path + "/screen.dump";
    RunSetup setup = Launch("10:00:00", "1");
    setup.caller = false;
    setup.env["TAVERN_COM1"] = "nullmodem port:" + std::to_string(port);
    setup.env["TAVERN_SCREEN_DUMP"] = dump;
    Process p(setup);
    ScreenDump d;
    ASSERT_TRUE(DumpWhen(p, dump, d, [](const ScreenDump& s) { return s.AllText().find("ASK") != std::string::npos; }))
        << p.err;
    EXPECT_EQ(d.RowUtf8(2).rfind(" Location:", 0), 0u) << d.AllText();

    TcpCaller caller(port);
    ASSERT_TRUE(caller.connected());
    ASSERT_TRUE(DumpWhen(p, dump, d, [](const ScreenDump& s) {
        return s.RowUtf8(2).rfind(" INCOMMING CALL!", 0) == 0;
    })) << d.AllText();
    // In the alert colour: yellow on the status background, blinking.
    const std::uint8_t alert = 14 + 16 * (1 + 8);
    for (int col = 1; col <= 16; ++col) EXPECT_EQ(d.Attr(2, col), alert) << col;
    EXPECT_NE(d.RowUtf8(2).find("Heap memory:"), std::string::npos);

    caller.Read(0.3);
    EXPECT_EQ(caller.received, "");
    EXPECT_FALSE(caller.ended);
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(10), 0) << p.err;
}

}  // namespace

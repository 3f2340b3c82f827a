// The caller's line end to end: the real door with its caller on a TCP
// port (with and without telnet), on standard input and output, and the
// settings that cannot give a line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/bbs.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"
#include "tests/support/tcp_caller.h"

namespace {

using namespace std::string_literals;

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

const std::string TelnetOffer = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f\xff\xfd\x18";  // WILL ECHO, SGA; DO NAWS, TTYPE

class Lines : public ::testing::Test {
protected:
    BbsTree bbs{1};
    int port = 0;

    void SetUp() override {
        bbs.config.ComBaud = 38400;
        bbs.WriteAll(1);
        bbs.AddCaller(1, "ANN LEE", "PORTSMOUTH", 6, "Online");
        bbs.AddCaller(2, "RITA HAYES", "LEEDS", 6, "Online");
        Door("OLMTOP.PCB", "TOP\xff\r\n");
        for (const char* name : {"OLMWTOP.PCB", "OLMWMID.PCB", "OLMWBOT.PCB"}) Door(name, "");
        Door("OLMMID.PCB", "ASK ");
        Door("OLMEDIT.PCB", "EDIT\r\n");
        Door("OLMSEND.PCB", "SENT\r\n");
        Door("OLMNOT.PCB", "NOT\r\n");
        port = FreeTcpPort();
    }

    void Door(const std::string& name, const std::string& content) { bbs.WriteFile(bbs.door + "/" + name, content); }
    std::string Page() { return bbs.ReadFile(bbs.system + "/SXPAGE.2"); }

    RunSetup Listening(const std::string& words) {
        RunSetup setup = OlmSetup(bbs.home, bbs.door);
        setup.caller = false;
        setup.env["TAVERN_COM1"] = "nullmodem port:" + std::to_string(port) + words;
        return setup;
    }
};

TEST_F(Lines, CallerOnATcpPort) {
    struct Case {
        const char* words;
        std::string first;  // what the caller receives first
        std::string keys;   // what the caller types
        std::string page;   // the message delivered
    };
    const std::vector<Case> cases = {
        {" telnet:0", "TOP\xff", "2\rhi\xff there\x18", "\r\nhi\xff there\r\n\r\n"},
        // Telnet: the offer first, FFh doubled both ways, commands and the
        // NUL after a carriage return taken out of what the caller types.
        {" telnet:1", TelnetOffer + "TOP\xff\xff",
         "\xff\xfd\x01\xff\xfb\x1f"
         "2\r\0hi\xff\xff there\x18"s,
         "\r\nhi\xff there\r\n\r\n"},
        {"", TelnetOffer + "TOP\xff\xff", "2\r\nhi there\x18", "\r\nhi there\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        std::remove((bbs.system + "/SXPAGE.2").c_str());
        port = FreeTcpPort();
        Process p(Listening(c.words));
        TcpCaller caller(port);
        ASSERT_TRUE(caller.connected());
        ASSERT_TRUE(caller.WaitFor("ASK ", 10)) << p.err;
        EXPECT_EQ(caller.received.rfind(c.first, 0), 0u) << caller.received;
        caller.Send(c.keys);
        ASSERT_TRUE(caller.WaitFor("SENT", 10)) << caller.received;
        EXPECT_EQ(p.Wait(10), 0) << p.err;
        EXPECT_EQ(Page(), c.page);
        // The door's end closes the line.
        EXPECT_TRUE(caller.WaitForEnd(5));
    }
}

// On a telnet line every CR goes out followed by LF or NUL (RFC 854),
// through either driver: the UART driver ends a line with LF CR, so its CR
// is followed by the next line's first byte and goes out as CR NUL.
TEST_F(Lines, TelnetCarriageReturnIsNeverAlone) {
    struct Case {
        int driver;
        const char* lineEnd;  // the door's empty line before the refusal, as the caller gets it
    } cases[] = {{2, "\n\r\0NOT"}, {1, "\r\nNOT"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver == 2 ? "UART driver" : "FOSSIL driver");
        bbs.config.ComDriver = static_cast<std::uint8_t>(c.driver);
        bbs.WriteConfig(1);
        port = FreeTcpPort();
        Process p(Listening(" telnet:1 utf8:0"));
        TcpCaller caller(port);
        ASSERT_TRUE(caller.WaitFor("ASK ", 10)) << p.err;
        caller.Send("9\r");  // no such node: an empty line, then the refusal
        ASSERT_TRUE(caller.WaitFor("NOT", 10)) << caller.received;
        EXPECT_EQ(p.Wait(10), 0) << p.err;
        const std::string& got = caller.received;
        EXPECT_NE(got.find(std::string(c.lineEnd, c.driver == 2 ? 6 : 5)), std::string::npos) << got;
        for (std::size_t i = got.find('\r'); i != std::string::npos && i + 1 < got.size(); i = got.find('\r', i + 1))
            EXPECT_TRUE(got[i + 1] == '\n' || got[i + 1] == '\0') << "CR at " << i << " in " << got;
    }
}

// Until the first caller connects the door waits for one, says so on the
// local screen, and can still be ended by the BBS.
TEST_F(Lines, WaitingForTheFirstCaller) {
    const std::string dump = bbs.root.path + "/screen.dump";
    RunSetup setup = Listening("");
    setup.env["TAVERN_SCREEN_DUMP"] = dump;
    Process p(setup);
    ScreenDump d;
    const std::string notice = "Waiting for a caller on 127.0.0.1:" + std::to_string(port);
    EXPECT_TRUE(DumpWhen(p, dump, d, [&](const ScreenDump& s) {
        return s.AllText().find(notice) != std::string::npos;
    })) << d.AllText();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(10), 0) << p.err;
    EXPECT_NE(p.err.find("Lost carrier"), std::string::npos) << p.err;
}

TEST_F(Lines, DroppedCallEndsTheRun) {
    RunSetup setup = Listening(" telnet:1");
    setup.env["TAVERN_CLOCK_RATE"] = "4";  // the hang-up holds DTR down for a second of the clock
    Process p(setup);
    TcpCaller caller(port);
    ASSERT_TRUE(caller.WaitFor("ASK ", 10)) << p.err;
    caller.Send("2\r\0hal"s);
    ASSERT_TRUE(caller.WaitFor("hal", 10));
    const double cut = Now();
    caller.Close();
    EXPECT_EQ(p.Wait(10), 0) << p.err;
    EXPECT_LT(Now() - cut, 1.5);
    EXPECT_NE(p.err.find("Lost carrier"), std::string::npos) << p.err;
    EXPECT_FALSE(bbs.Exists(bbs.system + "/SXPAGE.2"));
}

TEST_F(Lines, SecondCallerWhileBusyIsTurnedAway) {
    Process p(Listening(" telnet:1"));
    TcpCaller first(port);
    ASSERT_TRUE(first.WaitFor("ASK ", 10)) << p.err;
    TcpCaller second(port);
    ASSERT_TRUE(second.connected());
    EXPECT_TRUE(second.WaitForEnd(5));
    EXPECT_EQ(second.received, "This line is busy. Please call again later.\r\n");
    // The first caller goes on as if nothing happened.
    first.Send("2\r\0still here\x18"s);
    ASSERT_TRUE(first.WaitFor("SENT", 10)) << first.received;
    EXPECT_EQ(p.Wait(10), 0) << p.err;
    EXPECT_EQ(Page(), "\r\nstill here\r\n\r\n");
}

TEST_F(Lines, CallerOnStandardInputAndOutput) {
    RunSetup setup = OlmSetup(bbs.home, bbs.door);
    setup.caller = false;
    setup.stdioCaller = true;
    setup.env["TAVERN_CONSOLE"] = "";  // the default: no view when standard output is the caller
    Process p(setup);
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    EXPECT_EQ(p.caller.rfind("TOP\xff\n\r", 0), 0u) << p.caller;
    p.Send("2\rover stdio\x18");
    EXPECT_EQ(p.Wait(10), 0) << p.err;
    EXPECT_EQ(Page(), "\r\nover stdio\r\n\r\n");
    EXPECT_EQ(p.caller.find("\x1b[?1049"), std::string::npos);  // no view on the caller's line
}

// A setting that gives no line ends the run at once: one line on standard
// error naming the setting, exit code 1, nothing sent to the caller and no
// view started on the sysop's terminal.
TEST_F(Lines, SettingsThatGiveNoLineStopTheStart) {
    int unconnected = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(unconnected, 0);
    struct Case {
        const char* name;
        const char* variable;
        std::string value;
        std::string says;
        bool pty = false;
        bool inherit = false;
        bool caller = false;  // a good caller on COM1 (the bad line on another port)
    };
    const std::vector<Case> cases = {
        {"unknown type", "TAVERN_COM1", "modem port:2323", "unknown line type 'modem'"},
        {"unknown word", "TAVERN_COM1", "nullmodem port:2323 speed:9600", "unknown word 'speed:9600'"},
        {"port out of range", "TAVERN_COM1", "nullmodem port:70000", "bad number in 'port:70000'"},
        {"no port or socket", "TAVERN_COM1", "nullmodem telnet:1", "port: or socket: missing"},
        {"device missing", "TAVERN_COM1", "direct realport:" + bbs.root.path + "/ttyS9", "ttyS9"},
        {"socket not connected", "TAVERN_COM1", "nullmodem socket:4", "socket:4 is not connected", false, true},
        {"descriptor not open", "TAVERN_COM1", "nullmodem socket:9", "socket:9 is not an open descriptor"},
        {"bad line beside a good one", "TAVERN_COM2", "stdio telnet:maybe", "bad value in 'telnet:maybe'", false, false,
         true},
        {"on the sysop's terminal", "TAVERN_COM1", "nullmodem port:0", "bad number in 'port:0'", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup = OlmSetup(bbs.home, bbs.door);
        setup.caller = c.caller;
        setup.pty = c.pty;
        setup.holdLine = c.caller;
        if (c.inherit) setup.inheritFd = unconnected;
        setup.env[c.variable] = c.value;
        Process p(setup);
        EXPECT_EQ(p.Wait(10), 1) << p.err;
        p.Drain(0.1);
        EXPECT_EQ(p.err.rfind("olm: " + std::string(c.variable) + ": ", 0), 0u) << p.err;
        EXPECT_NE(p.err.find(c.says), std::string::npos) << p.err;
        EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
        EXPECT_EQ(p.err.back(), '\n');
        EXPECT_EQ(p.caller, "");
        EXPECT_EQ(p.term, "");
        EXPECT_FALSE(bbs.Exists(bbs.system + "/SXPAGE.2"));
    }
    close(unconnected);
}

}  // namespace

// The live board (olm-board) with real callers: the system's telnet client
// on pseudo-terminals, and callers of the test's own on TCP that speak just
// enough telnet to tell a terminal type. The board runs the real door.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/bbs.h"
#include "tests/support/process.h"
#include "tests/support/tcp_caller.h"

namespace {

const char* const TelnetClient = "/usr/bin/telnet";

// IAC WILL TTYPE, then the answer to the board's question before it is
// asked: a BBS terminal, so the board picks code page 437 at once.
constexpr char AnsiAnswer[] =
    "\xff\xfb\x18\xff\xfa\x18\x00"
    "ANSI\xff\xf0";
const std::string AnsiTerminal(AnsiAnswer, sizeof AnsiAnswer - 1);

// A BBS tree whose nodes 1 to 4 have a port, the door's marker screens and
// the board's own short display files, and the board running on it.
struct LiveBoard {
    BbsTree bbs{1};
    int port = FreeTcpPort();
    std::unique_ptr<Process> board;

    // clockRate: TAVERN_CLOCK_RATE, for the board's time limits.
    explicit LiveBoard(const char* clockRate = "1", const std::string& door = BinaryPath("olm")) {
        bbs.config.ComBaud = 38400;
        for (int n = 1; n <= 4; ++n) bbs.WriteAll(n);
        bbs.WriteMarkerScreens();
        const char* screens[][2] = {
            {"LOGON", "\xc4 LOGON node @NODE@\r\n"},
            {"NAME", "NAME? "},
            {"GREETING", "HELLO @USERNAME@ ON NODE @NODE@\r\n"},
            {"MENU", "MENU\r\n"},
            {"PROMPT", "CHOICE? "},
            {"GOODBYE", "BYE @USERNAME@\r\n"},
        };
        for (const auto& s : screens) bbs.WriteFile(bbs.home + "/BOARD/" + s[0] + ".PCB", s[1]);
        RunSetup setup = OlmSetup(bbs.home, bbs.door, {"port:" + std::to_string(port), "nodes:1-4", "door:" + door});
        setup.binary = BinaryPath("olm-board");
        setup.caller = false;
        setup.env["TAVERN_CLOCK_RATE"] = clockRate;
        board = std::make_unique<Process>(setup);
    }
    bool Listening() { return board->WaitForStderr("olm-board: callers on", 10); }

    NodeStatusRecord Node(int n) const {
        NodeStatusRecord rec{};
        const std::string bytes = bbs.ReadFile(bbs.system + "/NODE." + std::to_string(n));
        if (bytes.size() == sizeof rec) std::memcpy(static_cast<void*>(&rec), bytes.data(), sizeof rec);
        return rec;
    }
};

// A caller of the test's own, logged on with a name; empty name: only
// connected, at the name prompt.
std::unique_ptr<TcpCaller> LogOn(LiveBoard& live, const std::string& name) {
    auto caller = std::make_unique<TcpCaller>(live.port);
    caller->Send(AnsiTerminal);
    if (!caller->WaitFor("NAME? ", 10)) return caller;
    if (!name.empty()) {
        caller->Send(name + "\r");
        caller->WaitFor("CHOICE? ", 10);
    }
    return caller;
}

RunSetup TelnetTo(int port) {
    RunSetup s;
    s.binary = TelnetClient;
    s.args = {"127.0.0.1", std::to_string(port)};
    s.caller = false;
    s.pty = true;
    return s;
}

// The system's telnet client types a name at the prompt; true once the
// greeting named the node and the menu asks.
bool TelnetLogOn(Process& telnet, const std::string& name, int node) {
    if (!telnet.WaitForPty("NAME? ", 10)) return false;
    telnet.TypeLocal(name + "\r");
    return telnet.WaitForPty("HELLO " + name + " ON NODE " + std::to_string(node), 10) &&
           telnet.WaitForPty("CHOICE? ", 10);
}

TEST(LiveBoard, OneTelnetCallerSendsAndTheOtherSeesItAtOnce) {
    if (access(TelnetClient, X_OK) != 0) GTEST_SKIP() << TelnetClient << " is not installed";
    LiveBoard live;
    ASSERT_TRUE(live.Listening()) << live.board->err;

    Process ann(TelnetTo(live.port));
    ASSERT_TRUE(TelnetLogOn(ann, "ANN LEE", 1)) << ann.term << live.board->err;
    // The client says it is an xterm: the board's CP437 rule arrives as UTF-8.
    EXPECT_NE(ann.term.find("\xe2\x94\x80 LOGON node 1"), std::string::npos) << ann.term;
    EXPECT_EQ(live.Node(1).UserName.str(), "ANN LEE");
    EXPECT_GE(live.Node(1).Status, 4);

    Process rita(TelnetTo(live.port));
    ASSERT_TRUE(TelnetLogOn(rita, "RITA HAYES", 2)) << rita.term;

    // Ann runs the door on her own connection and sends Rita a message.
    live.bbs.WriteFile(live.bbs.door + "/OLMHDR.PCB", "@X0EFROM @OLMUSER@\r\n");
    ann.TypeLocal("m");
    ASSERT_TRUE(ann.WaitForPty("ASK ", 10)) << ann.term;
    EXPECT_NE(ann.term.find("MID   2"), std::string::npos) << ann.term;
    ann.TypeLocal("2\r");
    ASSERT_TRUE(ann.WaitForPty("EDIT", 10)) << ann.term;
    ann.TypeLocal("ahoy rita @USERNAME@ @X4F\x18");
    ASSERT_TRUE(ann.WaitForPty("SENT", 10)) << ann.term;

    // Rita, at the menu, sees it without pressing a key, and the file is
    // taken away.
    // The sysop's colour codes are shown in colour; the caller's words as
    // typed (no macro of Ann's shows Rita's data).
    EXPECT_TRUE(rita.WaitForPty("ahoy rita @USERNAME@ \x1b[1;37;41m", 10)) << rita.term;
    EXPECT_NE(rita.term.find("\x1b[1;33;40mFROM ANN LEE"), std::string::npos) << rita.term;
    EXPECT_FALSE(live.bbs.Exists(live.bbs.system + "/SXPAGE.2"));

    // Ann's menu returns after the door; W lists both callers.
    ann.term.erase(0, ann.term.find("SENT"));
    ASSERT_TRUE(ann.WaitForPty("CHOICE? ", 10)) << ann.term;
    ann.TypeLocal("w");
    ASSERT_TRUE(ann.WaitForPty("RITA HAYES", 10)) << ann.term;
    EXPECT_NE(ann.term.find("ANN LEE"), std::string::npos) << ann.term;

    ann.TypeLocal("g");
    EXPECT_TRUE(ann.WaitForPty("BYE ANN LEE", 10)) << ann.term;
    EXPECT_TRUE(ann.WaitForStderr("Connection closed by foreign host.", 10)) << ann.err;
    EXPECT_EQ(ann.Wait(10), 0);
    EXPECT_EQ(live.Node(1).Status, 0);
    EXPECT_EQ(live.Node(1).UserName.str(), "");
}

TEST(LiveBoard, BadNamesGetAClearAnswer) {
    LiveBoard live;
    ASSERT_TRUE(live.Listening()) << live.board->err;
    auto ann = LogOn(live, "ANN LEE");
    auto caller = LogOn(live, "");
    ASSERT_NE(caller->received.find("NAME? "), std::string::npos) << caller->received;
    // A BBS terminal gets code page 437 as it is.
    EXPECT_NE(caller->received.find("\xc4 LOGON node 2"), std::string::npos) << caller->received;
    struct Case {
        std::string typed;
        std::string answer;
    };
    const Case cases[] = {
        {"\r", "Please type your name, then press Enter."},
        {"    \r", "Please type your name, then press Enter."},
        {std::string(31, 'A') + "\r", "That name is too long: at most 30 characters, please."},
        {std::string(500, 'B') + "\r", "That name is too long: at most 30 characters, please."},
        {"@X4FRED\r", "A name cannot hold \"@\": please type it without."},
        {"ann lee\r", "Someone called ann lee is on node 1 already: please type another name."},
    };
    for (const Case& c : cases) {
        caller->received.clear();
        caller->Send(c.typed);
        EXPECT_TRUE(caller->WaitFor(c.answer + "\r\n", 10)) << c.typed.substr(0, 40) << ": " << caller->received;
        EXPECT_TRUE(caller->WaitFor("NAME? ", 10)) << caller->received;
    }
    // Control codes are not taken, backspace takes the last character back,
    // spaces around the name are dropped.
    caller->received.clear();
    caller->Send("  BOX\x01\x1b\bB\r");
    EXPECT_TRUE(caller->WaitFor("HELLO BOB ON NODE 2\r\n", 10)) << caller->received;
}

TEST(LiveBoard, TooManyBadNamesEndTheCall) {
    LiveBoard live;
    ASSERT_TRUE(live.Listening()) << live.board->err;
    auto caller = LogOn(live, "");
    caller->Send("\r\r\r\r\r\r\r\r");
    EXPECT_TRUE(caller->WaitFor("Too many tries; please call again.", 10)) << caller->received;
    EXPECT_TRUE(caller->WaitForEnd(10));
    // The node is free again for the next caller.
    auto next = LogOn(live, "RITA HAYES");
    EXPECT_NE(next->received.find("HELLO RITA HAYES ON NODE 1"), std::string::npos) << next->received;
}

TEST(LiveBoard, ACallerWhoVanishesFreesTheNode) {
    struct Case {
        const char* where;
        bool inDoor;
    };
    for (const Case c : {Case{"at the menu", false}, Case{"in the door", true}}) {
        SCOPED_TRACE(c.where);
        LiveBoard live;
        ASSERT_TRUE(live.Listening()) << live.board->err;
        auto ann = LogOn(live, "ANN LEE");
        auto rita = LogOn(live, "RITA HAYES");
        ASSERT_NE(rita->received.find("ON NODE 2"), std::string::npos) << rita->received;
        if (c.inDoor) {
            ann->Send("m");
            ASSERT_TRUE(ann->WaitFor("ASK ", 10)) << ann->received;
        }
        ann->Close();
        // The board says when the node is free; the next caller gets it.
        ASSERT_TRUE(live.board->WaitForStderr("olm-board: node 1: free", 10)) << live.board->err;
        EXPECT_EQ(live.Node(1).Status, 0);
        auto tom = LogOn(live, "");
        EXPECT_TRUE(tom->WaitFor("LOGON node 1", 10)) << tom->received;
        EXPECT_EQ(live.Node(2).UserName.str(), "RITA HAYES");
    }
}

TEST(LiveBoard, ACallerWhoTypesNothingIsLoggedOff) {
    // Five minutes of the clock pass in half a second.
    for (const char* name : {"", "ANN LEE"}) {
        SCOPED_TRACE(*name ? "at the menu" : "at the name prompt");
        LiveBoard live("600");
        ASSERT_TRUE(live.Listening()) << live.board->err;
        auto ann = LogOn(live, name);
        EXPECT_TRUE(ann->WaitFor("Nothing was typed for five minutes.\r\n", 10)) << ann->received;
        EXPECT_TRUE(ann->WaitFor("BYE", 10)) << ann->received;
        EXPECT_TRUE(ann->WaitForEnd(10));
        EXPECT_TRUE(live.board->WaitForStderr("olm-board: node 1: free", 10)) << live.board->err;
        EXPECT_EQ(live.Node(1).Status, 0);
    }
}

TEST(LiveBoard, SigtermEndsDoorsAsHangUpsAndMarksEveryNodeInactive) {
    LiveBoard live;
    ASSERT_TRUE(live.Listening()) << live.board->err;
    auto ann = LogOn(live, "ANN LEE");
    auto rita = LogOn(live, "RITA HAYES");
    rita->Send("m");
    ASSERT_TRUE(rita->WaitFor("ASK ", 10)) << rita->received;
    ASSERT_GE(live.Node(2).Status, 4);

    live.board->Signal(SIGTERM);
    EXPECT_EQ(live.board->Wait(20), 0) << live.board->err;
    // The door saw its line go: it ended without a message and hung up.
    EXPECT_TRUE(rita->WaitForEnd(10));
    EXPECT_FALSE(live.bbs.Exists(live.bbs.system + "/SXPAGE.1"));
    EXPECT_TRUE(ann->WaitFor("The board is closing now.", 10)) << ann->received;
    EXPECT_TRUE(ann->WaitFor("BYE ANN LEE", 10)) << ann->received;
    EXPECT_TRUE(ann->WaitForEnd(10));
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(live.Node(n).Status, 0) << "node " << n;
        EXPECT_EQ(live.Node(n).UserName.str(), "") << "node " << n;
    }
}

TEST(LiveBoard, ADoorThatCannotRunIsSaidAndTheMenuStays) {
    LiveBoard live("1", "/nonexistent/olm");
    ASSERT_TRUE(live.Listening()) << live.board->err;
    auto ann = LogOn(live, "ANN LEE");
    ann->received.clear();
    ann->Send("m");
    EXPECT_TRUE(
        ann->WaitFor("The door is not available: cannot run /nonexistent/olm: No such file or directory\r\n", 10))
        << ann->received;
    EXPECT_TRUE(ann->WaitFor("CHOICE? ", 10)) << ann->received;
    EXPECT_EQ(live.Node(1).Activity.str(), "Main Menu");
}

TEST(LiveBoard, AllNodesBusyAndBadSettingsAreSaidInOneLine) {
    LiveBoard live;
    ASSERT_TRUE(live.Listening()) << live.board->err;
    std::vector<std::unique_ptr<TcpCaller>> callers;
    for (int n = 1; n <= 4; ++n) callers.push_back(LogOn(live, ""));
    TcpCaller fifth(live.port);
    EXPECT_TRUE(fifth.WaitFor("All the board's nodes are busy. Please call again later.", 10)) << fifth.received;
    EXPECT_TRUE(fifth.WaitForEnd(10));

    live.bbs.config.ComBaud = 0;  // a node without a port: the door could not reach its caller
    live.bbs.WriteConfig(5);
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"port:0"}, "olm-board: bad setting \"port:0\""},
        {{"nodes:4-2"}, "olm-board: bad setting \"nodes:4-2\""},
        {{"colour:red"}, "olm-board: bad setting \"colour:red\""},
        {{"nodes:9"}, "olm-board: cannot read " + live.bbs.home + "\\CONFIG.9 for node 9: file not found"},
        {{"nodes:5"}, "olm-board: node 5 has no port in " + live.bbs.home + "\\CONFIG.5 (ComBaud 0)"},
    };
    for (const Case& c : cases) {
        RunSetup setup = OlmSetup(live.bbs.home, live.bbs.door, c.args);
        setup.binary = BinaryPath("olm-board");
        setup.caller = false;
        Process bad(setup);
        EXPECT_EQ(bad.Wait(10), 1);
        EXPECT_EQ(bad.err.substr(0, c.error.size()), c.error) << bad.err;
        EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1) << bad.err;
    }
}

}  // namespace

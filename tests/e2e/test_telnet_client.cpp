// The whole door with the system's own telnet client as the caller: the
// door listens on a TCP port (nullmodem port:N telnet:1), telnet runs on a
// pseudo-terminal, and the keys are typed into that terminal as a caller
// would type them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/bbs.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"
#include "tests/support/tcp_caller.h"

namespace {

const char* const TelnetClient = "/usr/bin/telnet";

// A port as /proc/net/tcp writes it.
std::string PortHex(int port) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", port);
    return hex;
}

// The system's telnet client on a pseudo-terminal, dialling the port once
// something listens there (for up to tries * 50 ms).
RunSetup TelnetWhenListening(int port, int tries) {
    RunSetup telnetSpec;
    telnetSpec.binary = "/bin/sh";
    telnetSpec.args = {"-c", "for i in $(seq " + std::to_string(tries) + "); do grep -qi ':" + PortHex(port) +
                                 " 00000000:0000 0A' /proc/net/tcp && break; sleep 0.05; done; exec " + TelnetClient +
                                 " 127.0.0.1 " + std::to_string(port)};
    telnetSpec.caller = false;
    telnetSpec.pty = true;
    return telnetSpec;
}

TEST(TelnetClient, CallerOnTheSystemTelnetSendsAMessage) {
    if (access(TelnetClient, X_OK) != 0) GTEST_SKIP() << TelnetClient << " is not installed";
    BbsTree bbs{1};
    bbs.config.ComBaud = 38400;
    bbs.WriteAll(1);
    bbs.AddCaller(1, "ANN LEE", "PORTSMOUTH", 6, "Online");
    bbs.AddCaller(2, "RITA HAYES", "LEEDS", 26, "Main Board");
    auto door = [&](const std::string& name, const std::string& text) { bbs.WriteFile(bbs.door + "/" + name, text); };
    door("OLMTOP.PCB", "@X0FOnline message@X07\r\n");
    door("OLMWTOP.PCB", "Who is on:\r\n");
    door("OLMWMID.PCB", "@MCI1@ @MCI2:A12@ @MCI4@\r\n");
    door("OLMWBOT.PCB", "\r\n");
    door("OLMMID.PCB", "Which node? ");
    door("OLMEDIT.PCB", "Message to @MCI1@ on node @MCI2@:\r\n");
    door("OLMSEND.PCB", "Message sent.\r\n");
    door("OLMHDR.PCB", "From @OLMUSER@ to node @OLMNODE@:\r\n");
    door("OLMFTR.PCB", "-- end --\r\n");

    const int port = FreeTcpPort();
    ASSERT_GT(port, 0);
    const std::string dumpPath = bbs.root.path + "/screen.txt";
    RunSetup doorSpec = OlmSetup(bbs.home, bbs.door);
    doorSpec.caller = false;
    doorSpec.env["TAVERN_COM1"] = "nullmodem port:" + std::to_string(port) + " telnet:1";
    doorSpec.env["TAVERN_SCREEN_DUMP"] = dumpPath;
    Process olm(doorSpec);
    // The port listens once the program has started (its first screen dump).
    ASSERT_TRUE(WaitForFile(olm, dumpPath, 10)) << olm.err;

    RunSetup telnetSpec;
    telnetSpec.binary = TelnetClient;
    telnetSpec.args = {"127.0.0.1", std::to_string(port)};
    telnetSpec.caller = false;
    telnetSpec.pty = true;
    Process telnet(telnetSpec);
    ASSERT_TRUE(telnet.WaitForPty("Which node? ", 10)) << telnet.term << olm.err;
    EXPECT_NE(telnet.term.find("  1 ANN LEE      Normal BBS Use Online"), std::string::npos) << telnet.term;
    EXPECT_NE(telnet.term.find("  2 RITA HAYES   Reading Messages Main Board"), std::string::npos);

    // The door offered to echo and to suppress go-ahead, so the client
    // sends every key as it is typed and shows only what the door echoes.
    telnet.TypeLocal("\x1d");
    ASSERT_TRUE(telnet.WaitForPty("telnet> ", 5)) << telnet.term;
    telnet.TypeLocal("status\r");
    EXPECT_TRUE(telnet.WaitForPty("Remote character echo", 5)) << telnet.term;
    EXPECT_NE(telnet.term.find("Operating in single character mode"), std::string::npos) << telnet.term;
    // A key without Enter reaches the door at once: its echo is on the
    // sysop's screen.
    telnet.TypeLocal("2");
    ScreenDump local;
    EXPECT_TRUE(DumpWhen(olm, dumpPath, local, [](const ScreenDump& d) {
        return d.AllText().find("Which node? 2") != std::string::npos;
    })) << local.AllText();
    telnet.TypeLocal("\r");
    ASSERT_TRUE(telnet.WaitForPty("Message to RITA HAYES on node 2:", 10)) << telnet.term;
    telnet.TypeLocal("hello there\rsecond line");
    ASSERT_TRUE(telnet.WaitForPty("second line", 10)) << telnet.term;
    telnet.TypeLocal("\x18");
    EXPECT_TRUE(telnet.WaitForPty("Message sent.", 10)) << telnet.term;
    EXPECT_EQ(olm.Wait(10), 0) << olm.err;
    // The door's end closes the connection, and the client ends with it.
    EXPECT_TRUE(telnet.WaitForStderr("Connection closed by foreign host.", 10)) << telnet.err;
    EXPECT_EQ(telnet.Wait(10), 0);

    EXPECT_EQ(bbs.ReadFile(bbs.system + "/SXPAGE.2"),
              "From ANN LEE to node 2:\r\nhello there\r\nsecond line\r\n-- end --\r\n");
}

// The character set by the caller's terminal type, and the clear screen of
// a UTF-8 caller, as the caller sees them: the system's telnet client runs
// on a pseudo-terminal with TERM set as a user's terminal sets it, and what
// the client writes there is the screen. The door's first screen draws a
// box line after a clear. A UTF-8 terminal (libvterm, like xterm, leaves the
// cursor where it is on a clear) shows it as box drawing in row 1; a BBS
// terminal gets the door's code page 437 bytes as they always were.
TEST(TelnetClient, CharacterSetByTerminalTypeAndClearScreen) {
    if (access(TelnetClient, X_OK) != 0) GTEST_SKIP() << TelnetClient << " is not installed";
    struct Case {
        const char* term;   // the caller's TERM, which telnet gives as TTYPE
        const char* words;  // more words for the line
        bool utf8;
    };
    const Case cases[] = {
        {"xterm-256color", "", true}, {"xterm", "", true},
        {"screen", "", true},         {"tmux-256color", "", true},
        {"rxvt-unicode", "", true},   {"linux", "", true},
        {"putty", "", true},          {"alacritty", "", true},
        {"foot", "", true},           {"ansi", "", false},
        {"ansi-bbs", "", false},      {"pcansi", "", false},
        {"syncterm", "", false},      {"netrunner", "", false},
        {"vt100", "", false},         {"xterm-256color", " utf8:0", false},
        {"ansi", " utf8:1", true},
    };
    const std::string box = "\xC4\xC4 Online message \xC4\xC4";
    struct Run {
        std::unique_ptr<BbsTree> bbs;
        std::unique_ptr<Process> olm, telnet;
    };
    // Every case at once: each door waits for its own caller.
    std::vector<Run> runs;
    for (const Case& c : cases) {
        Run r;
        r.bbs = std::make_unique<BbsTree>(1);
        BbsTree& bbs = *r.bbs;
        bbs.config.ComBaud = 38400;
        bbs.WriteAll(1);
        auto door = [&](const std::string& name, const std::string& text) {
            bbs.WriteFile(bbs.door + "/" + name, text);
        };
        door("OLMTOP.PCB", "one\r\ntwo\r\nthree\r\n@CLS@" + box + "\r\n");
        door("OLMMID.PCB", "Which node? ");
        const int port = FreeTcpPort();
        ASSERT_GT(port, 0);
        RunSetup doorSpec = OlmSetup(bbs.home, bbs.door);
        doorSpec.caller = false;
        doorSpec.env["TAVERN_COM1"] = "nullmodem port:" + std::to_string(port) + c.words;
        r.olm = std::make_unique<Process>(doorSpec);

        // The client dials once the door listens.
        RunSetup telnetSpec = TelnetWhenListening(port, 100);
        telnetSpec.env["TERM"] = c.term;
        r.telnet = std::make_unique<Process>(telnetSpec);
        runs.push_back(std::move(r));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        Process& telnet = *runs[i].telnet;
        const std::string label = std::string(c.term) + c.words;
        ASSERT_TRUE(telnet.WaitForPty("Which node? ", 15)) << label << telnet.term << runs[i].olm->err;
        const std::string& shown = telnet.term;
        if (c.utf8) {
            CallerScreen screen(25, 80);
            screen.FeedUtf8(shown);
            EXPECT_EQ(screen.RowUtf8(1), "\u2500\u2500 Online message \u2500\u2500") << label;
            EXPECT_NE(shown.find("\x1B[2J\x1B[H"), std::string::npos) << label;
        } else {
            EXPECT_NE(shown.find("\x1B[2J" + box), std::string::npos) << label;
            EXPECT_EQ(shown.find("\xE2\x94\x80"), std::string::npos) << label;
            // What a BBS terminal shows of it: the box line, in code page
            // 437, at the top (such a terminal homes on a clear).
            CallerScreen screen(25, 80);
            screen.Feed("\x1B[H" + shown.substr(shown.find("\x1B[2J")));
            EXPECT_EQ(screen.RowUtf8(1), "\u2500\u2500 Online message \u2500\u2500") << label;
        }
    }
}

// The README's telnet recipe as a user follows it in a Linux terminal: the
// demo board's node 3 on a TCP port, the system's telnet client in a
// terminal that says it is xterm-256color. The screen is what the terminal
// shows: box drawing rather than stray bytes, and the editor's header at the
// top with the typed text under it.
TEST(TelnetClient, ReadmeRecipeInALinuxTerminal) {
    if (access(TelnetClient, X_OK) != 0) GTEST_SKIP() << TelnetClient << " is not installed";
    TempDir tree;
    const int port = FreeTcpPort();
    ASSERT_GT(port, 0);
    RunSetup doorSpec;
    doorSpec.binary = "/bin/bash";
    doorSpec.args = {OLM_SOURCE_DIR "/demo/run-demo.sh", "--bin", OLM_BINARY_DIR, "--tree", tree.path + "/demo", "3"};
    doorSpec.caller = false;
    doorSpec.env["TAVERN_COM1"] = "nullmodem port:" + std::to_string(port);
    Process olm(doorSpec);

    RunSetup telnetSpec = TelnetWhenListening(port, 200);
    telnetSpec.env["TERM"] = "xterm-256color";
    Process telnet(telnetSpec);
    ASSERT_TRUE(telnet.WaitForPty("Which node gets your message?", 20)) << telnet.term << olm.err;
    telnet.TypeLocal("2\r");
    ASSERT_TRUE(telnet.WaitForPty("Eight lines", 10)) << telnet.term;
    telnet.TypeLocal("hello there");
    ASSERT_TRUE(telnet.WaitForPty("hello there", 10)) << telnet.term;

    CallerScreen screen(25, 80);
    screen.FeedUtf8(telnet.term);
    std::string rows;
    for (int r = 1; r <= 25; ++r) rows += screen.RowUtf8(r) + "\n";
    EXPECT_EQ(rows.find("\uFFFD"), std::string::npos) << rows;  // no byte the terminal could not read
    EXPECT_NE(screen.RowUtf8(1).find("To RITA HAYES"), std::string::npos) << rows;
    EXPECT_NE(screen.RowUtf8(2).find("\u2550\u2550\u2550\u2550"), std::string::npos) << rows;
    EXPECT_NE(screen.RowUtf8(4).find("\u2500\u2500\u2500\u2500"), std::string::npos) << rows;
    EXPECT_EQ(screen.CursorRow(), 5) << rows;
    EXPECT_NE(screen.RowUtf8(5).find("hello there"), std::string::npos) << rows;
}

// The guide's systemd recipe with the connection handed over as descriptor
// 3 (Accept=yes without StandardInput=socket; systemd-socket-activate plays
// systemd): the door offers character mode on that socket as on a port of
// its own, so the system's telnet client sends every key as it is typed
// and leaves the echo to the door.
TEST(TelnetClient, HandedOverSocketGoesToCharacterMode) {
    const char* const activate = "/usr/bin/systemd-socket-activate";
    if (access(TelnetClient, X_OK) != 0) GTEST_SKIP() << TelnetClient << " is not installed";
    if (access(activate, X_OK) != 0) GTEST_SKIP() << activate << " is not installed";
    BbsTree bbs{1};
    bbs.config.ComBaud = 38400;
    bbs.WriteAll(1);
    bbs.WriteMarkerScreens();
    const int port = FreeTcpPort();
    ASSERT_GT(port, 0);
    RunSetup doorSpec = OlmSetup(bbs.home, bbs.door);
    doorSpec.caller = false;
    doorSpec.binary = activate;
    // The activator hands on only the variables it is told to.
    doorSpec.args = {"-l", "127.0.0.1:" + std::to_string(port), "-a"};
    for (const char* v : {"TAVERN", "TAVERN_COM1", "TAVERN_CONSOLE", "TAVERN_CLOCK"})
        doorSpec.args.insert(doorSpec.args.end(), {"-E", v});
    doorSpec.args.insert(doorSpec.args.end(), {BinaryPath("olm"), "1"});
    doorSpec.env["TAVERN_COM1"] = "nullmodem socket:3";
    Process olm(doorSpec);

    RunSetup telnetSpec = TelnetWhenListening(port, 200);
    Process telnet(telnetSpec);
    ASSERT_TRUE(telnet.WaitForPty("ASK ", 10)) << telnet.term << olm.err;
    telnet.TypeLocal("\x1d");
    ASSERT_TRUE(telnet.WaitForPty("telnet> ", 5)) << telnet.term;
    telnet.TypeLocal("status\r");
    EXPECT_TRUE(telnet.WaitForPty("Remote character echo", 5)) << telnet.term;
    EXPECT_NE(telnet.term.find("Operating in single character mode"), std::string::npos) << telnet.term;
}

}  // namespace

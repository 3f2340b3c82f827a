// The whole door with the system's own telnet client as the caller: the
// door listens on a TCP port (nullmodem port:N telnet:1), telnet runs on a
// pseudo-terminal, and the keys are typed into that terminal as a caller
// would type them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/support/bbs.h"
#include "tests/support/process.h"
#include "tests/support/screens.h"
#include "tests/support/tcp_caller.h"

namespace {

const char* const TelnetClient = "/usr/bin/telnet";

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

}  // namespace

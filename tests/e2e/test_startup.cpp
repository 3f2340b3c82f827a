// The kit's start-up and its two ends, run as a real program (kitprobe: the
// kit without a door) on a BBS tree in a temporary folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kit/session/records.h"
#include "platform/dos/cp437.h"
#include "tests/support/bbs.h"
#include "tests/support/process.h"

namespace {

// What one run of the probe left behind. The code stays -1 until the run has ended. Reading a
// missing key of state with [] gives an empty string, so a value the probe never wrote shows up as
// a failed comparison and not as a crash.
struct ProbeRun {
    int code = -1;
    std::string err;     // standard error: the local console's last lines
    std::string caller;  // what the caller on COM1 received
    std::map<std::string, std::string> state;
};

// Each test gets a tree of its own. Changing tree.config or tree.info alters only the record in
// memory, so a test must call one of the Write functions before Probe for the program to see the
// change. Changes last from one Probe to the next within a test.
class Startup : public ::testing::Test {
protected:
    BbsTree tree{1};

    // Runs the probe to its end and gathers its exit code, its output and the state file. The
    // caller's env entries go in last, so they win over what OlmSetup and this function have set.
    ProbeRun Probe(std::vector<std::string> args, std::map<std::string, std::string> env = {}, bool caller = false) {
        RunSetup setup = OlmSetup(tree.home, tree.door, std::move(args));
        setup.binary = BinaryPath("kitprobe");
        setup.caller = caller;
        std::string statePath = tree.root.path + "/state.txt";
        // Tests call this several times on the same tree. If the old file stayed, a run that ended
        // before writing its state would appear to have the values of the run before.
        std::remove(statePath.c_str());
        setup.env["KITPROBE_STATE"] = statePath;
        for (const auto& [k, v] : env) setup.env[k] = v;
        Process p(setup);
        ProbeRun r;
        r.code = p.Wait(20);
        p.Drain();
        r.err = p.err;
        r.caller = p.caller;
        std::istringstream in(tree.ReadFile(statePath));
        for (std::string line; std::getline(in, line);) {
            // The split is at the first equals sign, so a value may contain more of them:
            // "Window=3..25" gives the key "Window" and the value "3..25". Lines without one are
            // skipped.
            auto eq = line.find('=');
            if (eq != std::string::npos) r.state[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return r;
    }

    // The console lines of a start-up report, as the sysop's terminal shows them.
    static std::string Report(const std::string& banner, const std::vector<std::string>& lines) {
        // Expected text is written in code page 437 and converted here, so byte C4h becomes a
        // horizontal line and FEh a small square. The result is compared with the whole of
        // standard error, so an extra or missing line fails the test.
        std::string text = Cp437ToUtf8(banner) + "\n" + Cp437ToUtf8(std::string(76, '\xC4')) + "\n";
        for (const std::string& l : lines) text += Cp437ToUtf8(l) + "\n";
        return text;
    }
    static std::string StartupReport(const std::string& line) {
        return Report("TAVERN UART doorkit Version 1.1Beta", {"\xFE " + line});
    }
};

TEST_F(Startup, ReportsOfTheStartUpChecks) {
    tree.WriteAll(1);
    tree.WriteConfig(225);
    const std::string node = "Nodenumber expected on Commandline [1-225]";
    const std::string env = "Set enviromentstring (e.g. SET TAVERN=C:\\TAVERN)";
    const std::string home = tree.home;
    // The order of the checks shows in the table: with neither TAVERN nor a node number given, the
    // report is about TAVERN. The number is judged next, and only a number in range leads to a
    // look for its CONFIG file.
    struct Case {
        std::vector<std::string> args;
        std::string tavern;  // "" unsets it
        std::string line;
        std::string why = "";     // a second line of the report
        std::string driveC = "";  // TAVERN_DRIVE_C ("" unset)
    } cases[] = {
        {{}, "", env},
        {{"1"}, "", env},
        {{}, home, node},
        {{"0"}, home, node},
        {{"226"}, home, node},
        {{"abc"}, home, node},
        {{"-3"}, home, node},
        {{"2"}, home, home + "\\CONFIG.2 does not exist!"},
        // The check uses the argument as typed.
        {{"07"}, home, home + "\\CONFIG.07 does not exist!"},
        // One trailing backslash is left out of the report.
        // A drive that no folder stands for is named.
        {{"1"}, "C:\\BBS\\", "C:\\BBS\\CONFIG.1 does not exist!", "Drive C: has no TAVERN_DRIVE_C"},
        {{"1"}, "c:\\BBS", "c:\\BBS\\CONFIG.1 does not exist!", "Drive C: has no TAVERN_DRIVE_C"},
        {{"1"}, "C:\\BBS", "C:\\BBS\\CONFIG.1 does not exist!", "", tree.root.path},
    };
    // CONFIG.7 exists, so the report on "07" can only come from a file name built from the typed
    // text. A name built from the number would have been found.
    tree.WriteConfig(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " / " + (c.args.empty() ? "" : c.args[0]));
        ProbeRun r = Probe(c.args, {{"TAVERN", c.tavern}, {"TAVERN_DRIVE_C", c.driveC}});
        EXPECT_EQ(r.code, 1);
        if (c.why.empty()) EXPECT_EQ(r.err, StartupReport(c.line));
        else EXPECT_EQ(r.err, Report("TAVERN UART doorkit Version 1.1Beta", {"\xFE " + c.line, "\xFE " + c.why}));
    }
}

TEST_F(Startup, HighestAndLowestNodesAreAccepted) {
    for (int n : {1, 225}) {
        // The record keeps the node number in one byte, which has room for 225. It is set to match
        // the node whose files are written next.
        tree.info.NodeNumber = static_cast<std::uint8_t>(n);
        tree.WriteAll(n);
        // The second argument is the place of QUICK; "-" fills it without asking for a quick
        // start, so that the command "state" can come third.
        ProbeRun r = Probe({std::to_string(n), "-", "state"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.state["ThisNode"], std::to_string(n));
    }
}

// Two files with different board names tell the two steps apart: the existence check needs
// CONFIG.07, while the settings must come from CONFIG.7.
TEST_F(Startup, ArgumentWithLeadingZeroReadsThePlainNumber) {
    tree.WriteAll(7);
    SetText(tree.config.BoardName, "Zero Seven");
    tree.WriteConfig(7);
    // The copy has to be made now, while CONFIG.7 still says "Zero Seven". The write below then
    // changes CONFIG.7 alone, and the board name in the state tells which file was read.
    tree.WriteFile(tree.home + "/CONFIG.07", tree.ReadFile(tree.home + "/CONFIG.7"));
    SetText(tree.config.BoardName, "Plain Seven");
    tree.WriteConfig(7);
    ProbeRun r = Probe({"07", "-", "state"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.state["ThisNode"], "7");
    EXPECT_EQ(r.state["BoardName"], "Plain Seven");
}

TEST_F(Startup, ShortConfigurationIsARuntimeError) {
    tree.WriteAll(1);
    // The file is there, so the existence check passes and the failure comes from reading it. The
    // number of the runtime error is also the exit code.
    tree.WriteFile(tree.home + "/CONFIG.1", std::string(5000, '\0'));
    ProbeRun r = Probe({"1"});
    EXPECT_EQ(r.code, 100);
    EXPECT_NE(r.err.find("Runtime error 100"), std::string::npos) << r.err;
}

TEST_F(Startup, SessionStartValues) {
    // The file says the caller is not local, so a LocalMode of 1 in the state cannot have been
    // copied from it.
    tree.info.LocalMode = 0;
    tree.info.SecondsLeft = 2700;
    tree.WriteAll(1);
    ProbeRun r = Probe({"1", "-", "state"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::map<std::string, std::string> want = {
        {"LocalMode", "1"},  // no port configured: local mode whatever the file says
        {"QuickStart", "0"},        {"UserName", "ANN LEE"},
        {"ScreenLines", "25"},      {"StatusPage", "1"},
        {"LinesShown", "1"},        {"SecondsAllowed", "2700"},
        {"StartTime", "10:00:00"},  {"NextEventTime", "00:00"},
        {"LastEventTime", "xx:xx"}, {"Text72", "@X0FMore (Y/n/ns)?"},
        {"Window", "3..25"},
    };
    // The key is added to the message because one loop checks all the values.
    for (const auto& [k, v] : want) EXPECT_EQ(r.state[k], v) << k;
}

TEST_F(Startup, QuickInAnyCaseSkipsTheStringTable) {
    tree.WriteAll(1);
    std::map<int, std::string> texts;
    for (int n = 1; n <= 200; ++n) texts[n] = "text " + std::to_string(n);
    // The table is written for the language in the caller's own record. All 200 texts are there in
    // every round, so a count of 0 means the table was skipped and not that it was empty.
    tree.WriteStrings(1, tree.info.Language, texts);
    struct Case {
        const char* second;
        const char* quick;
        const char* textsSet;
    } cases[] = {{"-", "0", "200"}, {"QUICK", "1", "0"}, {"quick", "1", "0"}, {"Quick", "1", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        ProbeRun r = Probe({"1", c.second, "state"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.state["QuickStart"], c.quick);
        EXPECT_EQ(r.state["TextsSet"], c.textsSet);
    }
}

TEST_F(Startup, DoorInformationFromSxDoorOnlyWhenTheConfigurationAsks) {
    // The first case has an SXDOOR file that must be ignored, the second has one that must be
    // used, and the third asks for one that is absent and falls back to the usual file.
    struct Case {
        bool useSxDoor, sxDoorPresent;
        const char* user;
    } cases[] = {{false, true, "ANN LEE"}, {true, true, "SX CALLER"}, {true, false, "ANN LEE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "UseSxDoor " << c.useSxDoor << ", SXDOOR " << c.sxDoorPresent);
        tree.config.UseSxDoor = c.useSxDoor;
        tree.WriteAll(1);
        // The round before may have left its SXDOOR file. Without this, the third case would still
        // find the one written by the second.
        std::remove((tree.system + "/SXDOOR.1").c_str());
        if (c.sxDoorPresent) {
            // WriteDoorInfo writes whatever tree.info holds, so the other name is put there for
            // one call and the record is then restored. Otherwise the next WriteAll would put "SX
            // CALLER" into the usual file too, and the two sources could not be told apart.
            DoorInfoRecord tav = tree.info;
            SetText(tree.info.UserName, "SX CALLER");
            tree.WriteDoorInfo(1, "SXDOOR");
            tree.info = tav;
        }
        ProbeRun r = Probe({"1", "-", "state"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.state["UserName"], c.user);
    }
}

// The line-mode setting falls back to 25 lines only when the screen is too
// small for it.
TEST_F(Startup, FiftyLinesFallBackOnlyOnATwentyFiveRowScreen) {
    // Both rounds ask for 50 lines. On 25 rows the program must turn its own flags round, to
    // Lines25 1 and Lines50 0, and end the window at row 25; on 50 rows the settings stay as
    // written.
    tree.config.Lines25 = 0;
    tree.config.Lines50 = 1;
    tree.WriteAll(1);
    struct Case {
        const char* rows;
        const char *lines, *lines25, *lines50, *window;
    } cases[] = {{"25", "25", "1", "0", "3..25"}, {"50", "50", "0", "1", "3..50"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("screen rows ") + c.rows);
        ProbeRun r = Probe({"1", "-", "state"}, {{"TAVERN_SCREEN_ROWS", c.rows}});
        ASSERT_EQ(r.code, 0) << r.err;
        // Makes sure the screen size asked for took effect before the fallback is judged by it.
        ASSERT_EQ(r.state["ScreenRows"], c.rows);
        EXPECT_EQ(r.state["ScreenLines"], c.lines);
        EXPECT_EQ(r.state["Lines25"], c.lines25);
        EXPECT_EQ(r.state["Lines50"], c.lines50);
        EXPECT_EQ(r.state["Window"], c.window);
    }
}

TEST_F(Startup, CaptureFileIsOpenedAtStart) {
    tree.info.CaptureOn = 1;
    tree.WriteAll(1);
    const std::string capture = tree.log + "/TAVCAP.1";
    // An earlier capture is kept and appended to; a missing one is created.
    tree.WriteFile(capture, "earlier\r\n");
    ProbeRun r = Probe({"1"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Only the beginning is compared, because the run may add text of its own after it.
    EXPECT_EQ(tree.ReadFile(capture).rfind("earlier\r\n", 0), 0u);

    std::remove(capture.c_str());
    r = Probe({"1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(tree.Exists(capture));
}

TEST_F(Startup, NormalEndWritesNothingForOtherNodes) {
    tree.WriteAll(1);
    tree.AddCaller(1, "ANN LEE", "PORTSMOUTH", 6, "In a door");
    // The record is kept as bytes, so a change to any field of it would be noticed, not just one
    // to the name or status.
    std::string before = tree.ReadFile(tree.system + "/NODE.1");
    ProbeRun r = Probe({"1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(tree.ReadFile(tree.system + "/NODE.1"), before);
    EXPECT_FALSE(tree.Exists(tree.log + "/LOG1.TXT"));
}

// Not the start-up banner: this one has no "UART" and spells "Doorkit" with a capital, so the two
// reports cannot share one constant.
const std::string CloseBanner = "TAVERN Doorkit Version 1.1Beta";

TEST_F(Startup, CloseDoorWithoutAPort) {
    tree.WriteAll(1);
    tree.AddCaller(1, "ANN LEE", "PORTSMOUTH", 6);
    // After "close" come the exit code, 1 or 0 for hanging up or not, and the words of the reason,
    // which the probe joins with spaces: "Lost", "carrier" is reported as "Lost carrier".
    struct Case {
        std::vector<std::string> command;
        int code;
        std::vector<std::string> lines;
    } cases[] = {
        {{"close", "0", "1", "Lost", "carrier"}, 0, {"\xFE Closing Comport.", "\xFE Lost carrier"}},
        {{"close", "100", "0", "Sysop", "exit."},
         100,
         {"\xFE Closing Comport.", "\xFE Sysop exit.", "\xFE BBS closed with error: 100"}},
        {{"close", "0", "1"}, 0, {"\xFE Closing Comport."}},  // empty reason: no reason line
    };
    for (const Case& c : cases) {
        // The case without a reason has only three words, so index 3 may be read only after the
        // size is checked.
        SCOPED_TRACE(c.command.size() > 3 ? c.command[3] : "no reason");
        std::vector<std::string> args = {"1", "-"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        ProbeRun r = Probe(args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, Report(CloseBanner, c.lines));
        std::string node = tree.ReadFile(tree.system + "/NODE.1");
        // The size must be right before bytes are picked out by position. The file holds exactly
        // one record, that of node 1, so offsets in the file are offsets in the record.
        ASSERT_EQ(node.size(), sizeof(NodeStatusRecord));
        EXPECT_EQ(node[71], 0);  // "Node inactive" for the other nodes
        // The name is stored as a length byte followed by its text: 7, then "ANN LEE", 8 bytes
        // together. The literal is in two pieces because the A would otherwise be read as a
        // further hex digit of the escape. The name must outlive the close, which clears only the
        // status.
        EXPECT_EQ(node.substr(0, 8), std::string("\x07"
                                                 "ANN LEE",
                                                 8));
    }
}

TEST_F(Startup, CloseDoorWithAPortHangsUpOnlyWhenAsked) {
    // A baud rate other than 0 gives the node a port, and ComPort 1 is where the test's caller
    // sits. The hang-up text can therefore be seen in what the caller receives.
    tree.config.ComBaud = 9600;
    tree.config.ComDriver = 2;
    tree.config.ComPort = 1;
    SetText(tree.config.ModemHangupText, "ATZ");
    tree.WriteAll(1);
    struct Case {
        std::vector<std::string> command;
        int code;
        std::string caller;
        std::vector<std::string> lines;
    } cases[] = {
        {{"close", "0", "1", "Lost", "carrier"}, 0, "ATZ\r\r", {"\xFE Closing Comport.", "\xFE Lost carrier"}},
        // The sysop's exit key: no hang-up, no text, no error line.
        {{"close", "100", "0", "Sysop", "exit."}, 100, "", {"\xFE Closing Comport.", "\xFE Sysop exit."}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"1", "-"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        // The last argument connects a caller to COM1. In the second case that caller must receive
        // nothing at all, although the modem text is configured.
        ProbeRun r = Probe(args, {}, true);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.caller, c.caller);
        EXPECT_EQ(r.err, Report(CloseBanner, c.lines));
    }
}

// Setup mistakes of a sysop end the door with a report that says what is
// wrong and an exit code that is not success, before the caller gets a
// byte; the door itself (olm, not the kit alone) runs each.
TEST_F(Startup, SetupMistakesSayWhatIsWrong) {
    struct Case {
        const char* name;
        // Called after a good tree is on disk and before the door starts. A mistake made in a
        // record must be written out again by the function itself, or the door would read the good
        // file. Having no captures, the functions can touch only the tree and setup handed to
        // them.
        void (*mistake)(BbsTree& tree, RunSetup& setup);
        int code;
        std::vector<std::string> says;  // lines of standard error
    };
    const Case cases[] = {
        {"no door information file",
         [](BbsTree& t, RunSetup&) { std::remove((t.system + "/TAVDOOR.1").c_str()); },
         2,
         {"Runtime error 2: door information file not found: C:\\SYSTEM\\TAVDOOR.1"}},
        {"SystemDir missing",
         [](BbsTree& t, RunSetup&) {
             SetText(t.config.SystemDir, "C:\\NOWHERE");
             t.WriteConfig(1);
         },
         3,
         {"Runtime error 3: door information folder not found: C:\\NOWHERE\\TAVDOOR.1"}},
        {"port node without its line",
         [](BbsTree& t, RunSetup& s) {
             t.config.ComBaud = 38400;
             t.WriteConfig(1);
             // Takes the line away while the configuration still names COM1 as a port in use.
             s.caller = false;
         },
         1,
         {"olm: TAVERN_COM1: not set, but COM1 is the port of node 1 (ComBaud 38400)"}},
        {"line on another port",
         [](BbsTree& t, RunSetup&) {
             t.config.ComBaud = 38400;
             // The caller stays on COM1 but the node now uses COM2, so the report must name the
             // variable of the configured port and not the one that is set.
             t.config.ComPort = 2;
             t.WriteConfig(1);
         },
         1,
         {"olm: TAVERN_COM2: not set, but COM2 is the port of node 1 (ComBaud 38400)"}},
        {"FOSSIL node without its line",
         [](BbsTree& t, RunSetup& s) {
             t.config.ComBaud = 38400;
             // With this driver the complaint comes as two lines of the console report, each led
             // by the square, here already in UTF-8, and not as one line starting with "olm:".
             t.config.ComDriver = 1;
             t.WriteConfig(1);
             s.caller = false;
         },
         1,
         {"\xE2\x96\xA0 Fossil driver is not loaded.", "\xE2\x96\xA0 COM1 has no line: TAVERN_COM1 is not set."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, so that one mistake cannot carry over into the next.
        BbsTree t{1};
        t.config.ComPort = 1;
        t.config.ComDriver = 2;
        SetText(t.config.SystemDir, "C:\\SYSTEM");
        t.WriteAll(1);
        RunSetup setup = OlmSetup(t.home, t.door);
        // Lets the configuration use DOS paths: C:\SYSTEM is looked up under the temporary folder.
        // The expected messages can then be written out in full, without the folder's changing
        // name.
        setup.env["TAVERN_DRIVE_C"] = t.home;
        c.mistake(t, setup);
        Process p(setup);
        EXPECT_EQ(p.Wait(10), c.code) << p.err;
        p.Drain();
        // The line break is part of the search, so the message must end exactly there; text before
        // it is allowed.
        for (const std::string& line : c.says) EXPECT_NE(p.err.find(line + "\n"), std::string::npos) << p.err;
        EXPECT_EQ(p.caller, "");
    }
}

// A door started in a folder without its display files says so in one
// line that names the folder, then runs as it always did.
TEST_F(Startup, NoDisplayFilesInTheFolderIsWarnedOf) {
    tree.config.ComBaud = 38400;
    tree.config.ComDriver = 2;
    tree.config.ComPort = 1;
    tree.WriteAll(1);
    // The run without files has to come first, since the display files written for the second run
    // are not removed again.
    for (bool withScreens : {false, true}) {
        SCOPED_TRACE(withScreens);
        if (withScreens) tree.WriteMarkerScreens();
        Process p(OlmSetup(tree.home, tree.door));
        p.Send("\r");  // no node: the door ends
        EXPECT_EQ(p.Wait(10), 0) << p.err;
        // The warning gives the folder with links resolved, so the expected path is resolved as
        // well; a temporary folder reached through a link would not match otherwise.
        const std::string warning = "olm: warning: none of the door's display files (OLM*) is in " +
                                    std::filesystem::canonical(tree.door).string() + "; it runs without its screens\n";
        // One comparison covers both rounds: the warning must be there without the files and
        // absent with them.
        EXPECT_EQ(p.err.find(warning) != std::string::npos, !withScreens) << p.err;
    }
}

// A person at a shell asks the door what it is: the usage (command line,
// settings, where the manual is) or the version on standard output, exit
// code 0, with no BBS set up at all.
TEST(Usage, HelpAndVersionAnswerWithoutABoard) {
    struct Case {
        const char* arg;
        std::vector<std::string> says;
    } cases[] = {
        {"--help", {"Usage: olm NODE [QUICK]\n", "TAVERN=", "TAVERN_COMn=", "TAVERN_CONSOLE=", "man olm"}},
        {"-h", {"Usage: olm NODE [QUICK]\n", "man olm"}},
        {"--version", {"olm 1."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        // TAVERN is removed in case the shell running the tests has it set. Both output streams
        // are joined, so an error report would land in the text searched below.
        const std::string command = "env -u TAVERN " + BinaryPath("olm") + " " + c.arg + " 2>&1";
        FILE* out = popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string text;
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
        // pclose gives the wait status, which is 0 only when the command exited by itself with
        // code 0.
        EXPECT_EQ(pclose(out), 0) << text;
        // This word belongs to the report on a missing TAVERN. Its absence shows that the options
        // are answered before the start-up checks.
        EXPECT_EQ(text.find("enviromentstring"), std::string::npos) << text;
        for (const std::string& s : c.says) EXPECT_NE(text.find(s), std::string::npos) << s << " in " << text;
    }
}

}  // namespace

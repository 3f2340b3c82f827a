// What the door meets in the BBS's tree, end to end on the real binary:
// FIFOs, devices, folders and symlinks planted at the names it reads and
// writes, display files too long to finish after a hang-up, and signals
// that arrive before the door has set itself up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/bbs.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

// A caller on node 1 (status 6) who may send to node 2.
class TreeFiles : public ::testing::Test {
public:
    BbsTree bbs{1};
    std::string outside = bbs.Path("OUTSIDE");

    void SetUp() override {
        bbs.WriteTwoNodeDoor();
        fs::create_directories(outside);
        bbs.WriteFile(outside + "/victim", "OUTSIDE");
    }

    int NodeStatus(int node) {
        std::string rec = bbs.ReadFile(bbs.system + "/NODE." + std::to_string(node));
        return rec.size() == sizeof(NodeStatusRecord) ? static_cast<unsigned char>(rec[71]) : -1;
    }
    void Fifo(const std::string& path) {
        fs::remove(path);
        mkfifo(path.c_str(), 0644);
    }
    void Link(const std::string& target, const std::string& path) {
        fs::remove(path);
        fs::create_symlink(target, path);
    }
};

void Send(Process& p, const std::string& keys) {
    p.WaitFor("ASK ", 10);
    p.Send(keys);
}

void HangUpInEditor(Process& p) {
    p.WaitFor("ASK ", 10);
    p.Send("2\rhalf");
    p.WaitFor("half", 10);
    p.CloseCaller();
}

// None of these holds the door: a file that may be missing reads as
// missing, one that must be there (or is written) gives the runtime error;
// a symlink at a name the door writes is never followed out of the tree.
TEST_F(TreeFiles, PlantedNamesNeitherHoldTheDoorNorLeadOutOfTheTree) {
    struct Case {
        const char* name;
        std::function<void(TreeFiles&)> plant;
        std::function<void(Process&)> drive;
        int code;
        std::string console;  // the runtime error's start, or a text shown
        std::function<void(TreeFiles&)> check;
    };
    auto unchanged = [](TreeFiles& t) {
        EXPECT_EQ(t.bbs.ReadFile(t.outside + "/victim"), "OUTSIDE");
        EXPECT_FALSE(t.bbs.Exists(t.outside + "/new"));
    };
    auto delivered = [](TreeFiles& t) { EXPECT_EQ(t.bbs.ReadFile(t.bbs.system + "/SXPAGE.2"), "\r\nhello\r\n\r\n"); };
    const std::vector<Case> cases = {
        {"OLMTOP.PCB a FIFO", [](TreeFiles& t) { t.Fifo(t.bbs.door + "/OLMTOP.PCB"); },
         [](Process& p) { Send(p, "2\rhello\x18"); }, 0, "", delivered},
        {"OLMTOP.PCB a link to /dev/zero", [](TreeFiles& t) { t.Link("/dev/zero", t.bbs.door + "/OLMTOP.PCB"); },
         [](Process& p) { Send(p, "2\rhello\x18"); }, 0, "", delivered},
        {"the string table a FIFO", [](TreeFiles& t) { t.Fifo(t.bbs.text + "/STRS1.1"); },
         [](Process& p) { Send(p, "2\rhello\x18"); }, 0, "", delivered},
        // The door cannot run without its door information: the open's error.
        {"the door information a FIFO", [](TreeFiles& t) { t.Fifo(t.bbs.system + "/TAVDOOR.1"); }, [](Process&) {}, 5,
         "Runtime error 5: file access denied: ", [](TreeFiles&) {}},
        {"SXPAGE.2 a FIFO", [](TreeFiles& t) { t.Fifo(t.bbs.system + "/SXPAGE.2"); },
         [](Process& p) { Send(p, "2\rhello\x18"); }, 5, "Runtime error 5: open: ", [](TreeFiles&) {}},
        {"SXPAGE.2 a dangling link", [](TreeFiles& t) { t.Link(t.outside + "/new", t.bbs.system + "/SXPAGE.2"); },
         [](Process& p) { Send(p, "2\rhello\x18"); }, 5, "Runtime error 5: open: ", unchanged},
        {"SXPAGE.2 a link to a file", [](TreeFiles& t) { t.Link(t.outside + "/victim", t.bbs.system + "/SXPAGE.2"); },
         [](Process& p) { Send(p, "2\rhello\x18"); }, 5, "Runtime error 5: open: ", unchanged},
        {"NODE.1 a link to a record",
         [](TreeFiles& t) {
             t.bbs.WriteFile(t.outside + "/record", std::string(sizeof(NodeStatusRecord), '\x06'));
             t.Link(t.outside + "/record", t.bbs.system + "/NODE.1");
         },
         HangUpInEditor, 0, "Lost carrier",
         [](TreeFiles& t) {
             EXPECT_EQ(t.bbs.ReadFile(t.outside + "/record"), std::string(sizeof(NodeStatusRecord), '\x06'));
             EXPECT_TRUE(fs::is_symlink(t.bbs.system + "/NODE.1"));
         }},
        {"NODE.1 a FIFO", [](TreeFiles& t) { t.Fifo(t.bbs.system + "/NODE.1"); }, HangUpInEditor, 0, "Lost carrier",
         [](TreeFiles& t) { EXPECT_TRUE(fs::is_fifo(t.bbs.system + "/NODE.1")); }},
        {"the capture file a link",
         [](TreeFiles& t) {
             t.bbs.info.CaptureOn = 1;
             t.bbs.WriteDoorInfo(1);
             t.Link(t.outside + "/new", t.bbs.log + "/TAVCAP.1");
         },
         [](Process&) {}, 5, "Runtime error 5: create: ", unchanged},
        {"SystemDir a linked folder",
         [](TreeFiles& t) {
             fs::rename(t.bbs.system, t.outside + "/SYSTEM");
             fs::create_directory_symlink(t.outside + "/SYSTEM", t.bbs.system);
         },
         [](Process& p) { Send(p, "2\rhello\x18"); }, 0, "", delivered},
    };
    const std::vector<std::string> planted = {bbs.door + "/OLMTOP.PCB",  bbs.text + "/STRS1.1",
                                              bbs.system + "/TAVDOOR.1", bbs.system + "/SXPAGE.2",
                                              bbs.system + "/NODE.1",    bbs.log + "/TAVCAP.1"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the last case planted goes first: writing the fixture's files
        // into a FIFO would wait for a reader.
        for (const std::string& path : planted) fs::remove(path);
        SetUp();
        c.plant(*this);
        RunSetup setup = OlmSetup(bbs.home, bbs.door);
        setup.env["TAVERN_CLOCK_RATE"] = "4";  // the hang-up's second passes sooner
        Process p(setup);
        c.drive(p);
        EXPECT_EQ(p.Wait(10), c.code) << p.err;
        // A runtime error is the one the case names; otherwise there is none.
        if (c.console.rfind("Runtime error", 0) != 0) {
            EXPECT_EQ(p.err.find("Runtime error"), std::string::npos) << p.err;
        }
        if (!c.console.empty()) {
            EXPECT_NE(p.err.find(c.console), std::string::npos) << p.err;
        }
        c.check(*this);
        if (fs::is_symlink(bbs.system)) {
            fs::remove(bbs.system);
            fs::rename(outside + "/SYSTEM", bbs.system);
        }
        bbs.info.CaptureOn = 0;
    }
}

// The screen dump is a name the door writes: a link there is refused at
// start-up, and what it points to stays as it was.
TEST_F(TreeFiles, AScreenDumpLinkIsRefused) {
    const std::string dump = bbs.Path("screen.txt");
    Link(outside + "/victim", dump);
    RunSetup setup = OlmSetup(bbs.home, bbs.door);
    setup.env["TAVERN_SCREEN_DUMP"] = dump;
    Process p(setup);
    EXPECT_EQ(p.Wait(10), 1) << p.err;
    EXPECT_NE(p.err.find("TAVERN_SCREEN_DUMP"), std::string::npos) << p.err;
    EXPECT_EQ(bbs.ReadFile(outside + "/victim"), "OUTSIDE");
}

// A display file far longer than the session: once the caller is gone or
// the BBS asked for the end, the listing stops at its next line (or after a
// chunk of a line without line ends) and the session ends as at a wait;
// the end of the file is never shown (the capture file, which gets all
// the door shows, tells).
TEST_F(TreeFiles, ADisplayFileStopsOnceTheSessionIsOver) {
    bbs.info.CaptureOn = 1;
    bbs.WriteDoorInfo(1);
    const std::string capture = bbs.log + "/TAVCAP.1";
    const std::string top = bbs.door + "/OLMTOP.PCB";
    std::string lines;
    for (int i = 1; lines.size() < 8 * 1024 * 1024; ++i)
        lines += "@X1E LINE " + std::to_string(i) + " of a display file much longer than any screen\r\n";
    lines += "THE END";
    std::string oneLine = "START " + std::string(8 * 1024 * 1024, 'x') + "THE END";
    struct Case {
        const char* name;
        const std::string* file;
        const char* shown;  // seen by the caller before the cut
        int signal;         // 0: the caller hangs up
    } cases[] = {
        {"lines, hang-up", &lines, "LINE 100 ", 0},
        {"lines, SIGTERM", &lines, "LINE 100 ", SIGTERM},
        {"no line ends, hang-up", &oneLine, "START xxx", 0},
        {"no line ends, SIGHUP", &oneLine, "START xxx", SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bbs.WriteFile(top, *c.file);
        RunSetup setup = OlmSetup(bbs.home, bbs.door);
        setup.env["TAVERN_CLOCK_RATE"] = "4";
        Process p(setup);
        ASSERT_TRUE(p.WaitFor(c.shown, 10)) << p.err;
        if (c.signal) p.Signal(c.signal);
        else p.CloseCaller();
        EXPECT_EQ(p.Wait(20), 0) << p.err;
        EXPECT_NE(p.err.find("Lost carrier"), std::string::npos) << p.err;
        EXPECT_EQ(NodeStatus(1), 0);
        // The local screen at the exit: the listing did not go on to the end.
        const std::string captured = bbs.ReadFile(capture);
        EXPECT_NE(captured.find(c.file == &lines ? "LINE 100 " : "START xxx"), std::string::npos);
        EXPECT_EQ(captured.find("THE END"), std::string::npos);
    }
}

// Signals that are there before the door's first instruction (blocked by
// the starter, as they might be, and already raised): the screen dump
// request does not kill the door, and an end request ends the run as soon
// as start-up is through, the node left inactive.
TEST_F(TreeFiles, SignalsAtTheVeryStart) {
    struct Case {
        const char* name;
        std::vector<int> signals;
        bool ends;
    } cases[] = {
        {"SIGUSR1", {SIGUSR1}, false},
        {"SIGTERM", {SIGTERM}, true},
        {"SIGHUP", {SIGHUP}, true},
        {"all three", {SIGUSR1, SIGTERM, SIGHUP}, true},
    };
    const std::string dump = bbs.Path("screen.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup = OlmSetup(bbs.home, bbs.door);
        setup.env["TAVERN_SCREEN_DUMP"] = dump;
        setup.env["TAVERN_CLOCK_RATE"] = "4";
        setup.pendingSignals = c.signals;
        Process p(setup);
        if (!c.ends) Send(p, "\r");
        EXPECT_EQ(p.Wait(10), 0) << p.err;
        EXPECT_EQ(p.err.find("Lost carrier") != std::string::npos, c.ends) << p.err;
        if (c.ends) {
            EXPECT_EQ(p.caller.find("TOP"), std::string::npos);
            EXPECT_EQ(NodeStatus(1), 0);
        }
    }
}

// Another node (here the test) holds SXPAGE.2's lock while the door
// delivers: the door waits; when the lock is let go its block lands whole
// after the other's; an end requested meanwhile ends the session with
// nothing delivered; a lock held past the wait is a runtime error.
TEST_F(TreeFiles, ALockedMessageFileIsWaitedFor) {
    struct Case {
        const char* name;
        const char* rate;  // the clock's rate: the wait's limit is clock time
        int signal;        // sent while the lock is held; 0: none
        bool release;      // the lock is let go once the door waits
        int code;
        const char* console;
        std::string page;
    } cases[] = {
        {"let go", "1", 0, true, 0, "", "OTHER\r\n\r\nhello\r\n\r\n"},
        {"SIGTERM while waiting", "1", SIGTERM, false, 0, "Lost carrier", "OTHER\r\n"},
        {"held too long", "100", 0, false, 33,
         "Runtime error 33: file stayed locked by another process: ", "OTHER\r\n"},
    };
    const std::string page = bbs.system + "/SXPAGE.2";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bbs.WriteFile(page, "OTHER\r\n");
        int fd = open(page.c_str(), O_WRONLY);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(fd, F_SETLK, &fl), 0);
        RunSetup setup = OlmSetup(bbs.home, bbs.door);
        setup.env["TAVERN_CLOCK_RATE"] = c.rate;
        Process p(setup);
        Send(p, "2\rhello\x18");
        ASSERT_TRUE(p.WaitFor("SENT", 10));
        if (c.signal) p.Signal(c.signal);
        if (c.release) {
            p.Drain(0.3);  // the door is at the lock by now, or soon
            EXPECT_EQ(bbs.ReadFile(page), "OTHER\r\n");
            close(fd);
        }
        EXPECT_EQ(p.Wait(10), c.code) << p.err;
        if (!c.release) close(fd);
        EXPECT_NE(p.err.find(c.console), std::string::npos) << p.err;
        EXPECT_EQ(bbs.ReadFile(page), c.page);
    }
}

}  // namespace

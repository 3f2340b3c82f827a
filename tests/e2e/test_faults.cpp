// Faults from outside, end to end on the real binary: the caller's line
// going away, the BBS or the terminal ending the door with a signal, full
// disks and missing or read-only folders, many nodes writing the same files
// at the same moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bbs.h"
#include "tests/support/process.h"
#include "tests/support/tcp_caller.h"

namespace {

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Lines(int n, const char* word) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += std::string(word) + " " + std::to_string(i) + "\r\n";
    return s;
}

// The fixture's door: a caller on node 1 (status 6) who may send to node 2.
class Faults : public ::testing::Test {
public:
    BbsTree bbs{1};

    void SetUp() override {
        bbs.config.ComBaud = 38400;
        SetText(bbs.info.Emulation, "ANS");
        bbs.info.CaptureOn = 0;
        bbs.WriteAll(1);
        bbs.AddCaller(1, "ANN LEE", "PORTSMOUTH", 6, "Online");
        bbs.AddCaller(2, "RITA HAYES", "LEEDS", 26, "Main Board");
        bbs.WriteMarkerScreens();
        bbs.WriteFile(bbs.lang + "/CHATSTAR.PCB", "LINECHAT\r\n");
        bbs.WriteFile(bbs.lang + "/SPLIT.PCB", "SPLITCHAT\r\n");
    }

    void Door(const std::string& name, const std::string& content) { bbs.WriteFile(bbs.door + "/" + name, content); }

    int NodeStatus(int node) {
        std::string rec = bbs.ReadFile(bbs.system + "/NODE." + std::to_string(node));
        return rec.size() == sizeof(NodeStatusRecord) ? static_cast<unsigned char>(rec[71]) : -1;
    }
    bool Delivered() { return bbs.Exists(bbs.system + "/SXPAGE.2"); }
};

// One place where the door waits for its caller or its sysop, and how to
// bring the door there.
struct WaitPlace {
    const char* name;
    // The caller's carrier is watched there. The viewer's name prompt is
    // the sysop's own line input: a lost caller is noticed at the pause
    // after the file, once the sysop has typed the name.
    bool carrierWatched;
    std::function<void(Faults&)> files;  // extra display files
    std::function<bool(Process&)> reach;
};

// How the session is cut.
struct Cut {
    const char* name;
    int signal;  // 0: the caller hangs up
};

TEST_F(Faults, EveryWaitEndsCleanlyOnHangUpAndSignals) {
    auto none = [](Faults&) {};
    const std::vector<WaitPlace> places = {
        {"node question", true, none, [](Process& p) { return p.WaitFor("ASK ", 10); }},
        {"editor", true, none,
         [](Process& p) {
             if (!p.WaitFor("ASK ", 10)) return false;
             p.Send("2\r");
             if (!p.WaitFor("EDIT", 10)) return false;
             p.Send("half a mess");
             return p.WaitFor("half a mess", 10);
         }},
        {"more prompt", true, [](Faults& f) { f.Door("OLMWTOP.PCB", Lines(40, "WTOP")); },
         [](Process& p) { return p.WaitFor("More (Y/n/ns)?", 10); }},
        {"pause prompt", true, [](Faults& f) { f.Door("OLMTOP.PCB", "TOP@PAUSE@\r\n"); },
         [](Process& p) { return p.WaitFor("Press any key", 10); }},
        {"line chat", true, none,
         [](Process& p) {
             if (!p.WaitFor("ASK ", 10)) return false;
             p.TypeLocal("\x1bOP");  // F1
             if (!p.WaitFor("LINECHAT", 10)) return false;
             p.Send("hello sysop");
             return p.WaitForText("hello sysop", 10);
         }},
        {"split chat", true, none,
         [](Process& p) {
             if (!p.WaitFor("ASK ", 10)) return false;
             p.TypeLocal("\x1bOR");  // F3
             if (!p.WaitFor("SPLITCHAT", 10)) return false;
             p.Send("hello sysop");
             return p.WaitForText("hello sysop", 10);
         }},
        {"file viewer's name prompt", false, none,
         [](Process& p) {
             if (!p.WaitFor("ASK ", 10)) return false;
             p.TypeLocal("\x1bv");  // Alt-V
             return p.WaitForPty("filename", 10);
         }},
        {"file viewer's key prompt", true, [](Faults& f) { f.bbs.WriteFile(f.bbs.door + "/VIEWME.TXT", "VIEWED\r\n"); },
         [](Process& p) {
             if (!p.WaitFor("ASK ", 10)) return false;
             p.TypeLocal("\x1bv");  // Alt-V
             if (!p.WaitForPty("filename", 10)) return false;
             p.TypeLocal("VIEWME.TXT\r");
             return p.WaitFor("VIEWED", 10) && p.WaitFor("Press any key", 10);
         }},
    };
    const std::vector<Cut> cuts = {
        {"caller hangs up", 0},
        {"SIGHUP", SIGHUP},
        {"SIGTERM", SIGTERM},
    };
    for (const WaitPlace& place : places) {
        for (const Cut& cut : cuts) {
            if (!place.carrierWatched && cut.signal == 0) continue;
            SCOPED_TRACE(std::string(place.name) + ", " + cut.name);
            SetUp();
            std::remove((bbs.system + "/SXPAGE.2").c_str());
            place.files(*this);
            RunSetup setup = OlmSetup(bbs.home, bbs.door);
            setup.pty = true;
            setup.env["TAVERN_CLOCK_RATE"] = "4";
            Process p(setup);
            ASSERT_TRUE(place.reach(p)) << p.caller << p.err;
            if (std::string(place.name).find("chat") != std::string::npos) {
                EXPECT_EQ(NodeStatus(1), 17);
            }
            double cutAt = Now();
            if (cut.signal == 0) p.CloseCaller();
            else p.Signal(cut.signal);
            int code = p.Wait(5);
            double took = Now() - cutAt;
            EXPECT_EQ(code, 0) << p.err;
            // The UART's hang-up holds DTR low for one second of the clock
            // (a quarter of a second here).
            EXPECT_LT(took, 2.0);
            EXPECT_TRUE(p.WaitForPty("Lost carrier", 1));
            EXPECT_EQ(NodeStatus(1), 0);
            EXPECT_FALSE(Delivered());
            EXPECT_EQ(kill(p.pid(), 0), -1);
            EXPECT_EQ(errno, ESRCH);
        }
    }
}

TEST_F(Faults, CallerGoneInTheMiddleOfAHugeDisplayFile) {
    std::string huge;
    for (int i = 1; huge.size() < 2 * 1024 * 1024; ++i)
        huge += "@X1E LINE " + std::to_string(i) + " of a display file much longer than any screen\r\n";
    Door("OLMTOP.PCB", huge);
    struct Case {
        const char* name;
        bool pty;
        bool telnet;
    };
    const std::vector<Case> cases = {
        {"no view", false, false}, {"view on a terminal", true, false}, {"telnet line", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup = OlmSetup(bbs.home, bbs.door);
        setup.pty = c.pty;
        setup.env["TAVERN_CLOCK_RATE"] = "4";
        if (c.telnet) setup.env["TAVERN_COM1"] = "nullmodem socket:3 telnet:1";
        Process p(setup);
        ASSERT_TRUE(p.WaitFor("LINE 100 ", 10)) << p.err;
        double cutAt = Now();
        p.CloseCaller();
        int code = p.Wait(10);
        double took = Now() - cutAt;
        EXPECT_EQ(code, 0) << p.err;
        // The listing stops at its next line once the loss is noticed.
        EXPECT_LT(took, 5.0);
        if (c.pty) EXPECT_TRUE(p.WaitForPty("Lost carrier", 1));
        else EXPECT_NE(p.err.find("Lost carrier"), std::string::npos) << p.err;
        EXPECT_EQ(NodeStatus(1), 0);
    }
}

// A caller who stays connected but stops reading holds the output back (as
// a modem holding CTS low does); the BBS's SIGTERM still ends the door.
TEST_F(Faults, CallerWhoStopsReadingIsEndedBySigterm) {
    std::string huge;
    for (int i = 1; huge.size() < 2 * 1024 * 1024; ++i) huge += "LINE " + std::to_string(i) + " of many\r\n";
    Door("OLMTOP.PCB", huge);
    int port = FreeTcpPort();
    RunSetup setup = OlmSetup(bbs.home, bbs.door);
    setup.caller = false;
    setup.env["TAVERN_COM1"] = "nullmodem port:" + std::to_string(port) + " telnet:0";
    Process p(setup);
    TcpCaller caller(port);
    ASSERT_TRUE(caller.connected());
    p.Drain(1.0);  // the door fills the socket's buffers and stalls
    EXPECT_NE(kill(p.pid(), 0), -1);
    double cutAt = Now();
    p.Signal(SIGTERM);
    int code = p.Wait(10);
    EXPECT_EQ(code, 0) << p.err;
    EXPECT_LT(Now() - cutAt, 3.0);
    EXPECT_NE(p.err.find("Lost carrier"), std::string::npos) << p.err;
    EXPECT_EQ(NodeStatus(1), 0);
}

// With no view the local screen's lines go to standard error; a runtime
// error is the last of them.
std::string LastLine(const std::string& text) {
    std::size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos) return "";
    std::size_t start = text.find_last_of('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end + 1 - (start == std::string::npos ? 0 : start + 1));
}

// Runs olm under the `limited` launcher.
RunSetup LimitedSpec(RunSetup setup, const std::vector<std::string>& limits) {
    std::vector<std::string> args = limits;
    args.push_back("--");
    args.push_back(BinaryPath("olm"));
    args.insert(args.end(), setup.args.begin(), setup.args.end());
    setup.binary = BinaryPath("limited");
    setup.args = args;
    return setup;
}

TEST_F(Faults, FullDisksAndMissingOrReadOnlyFolders) {
    const std::string oldPage(1000, 'o');
    struct Case {
        const char* name;
        std::vector<std::string> limits;
        std::function<void(Faults&)> prepare;
        std::function<void(Process&)> drive;
        int code;
        std::string error;  // the runtime error line's start, or a text shown when there is none
        std::function<void(Faults&)> check;
        bool pty = false;
    };
    auto send = [](std::string keys) {
        return [keys](Process& p) {
            p.WaitFor("ASK ", 10);
            p.Send(keys);
        };
    };
    auto hangUpInEditor = [](Process& p) {
        p.WaitFor("ASK ", 10);
        p.Send("2\rhalf");
        p.WaitFor("half", 10);
        p.CloseCaller();
    };
    const std::string page = "/SXPAGE.2";
    const std::vector<Case> cases = {
        {"SXPAGE.n full",
         {"--fsize", "1010"},
         [&](Faults& f) { f.bbs.WriteFile(f.bbs.system + page, oldPage); },
         send("2\rhello, this message does not fit\x18"),
         101,
         "Runtime error 101: write: ",
         [&](Faults& f) { EXPECT_EQ(f.bbs.ReadFile(f.bbs.system + page), oldPage); }},
        {"new SXPAGE.n on a full disk",
         {"--fsize", "5"},
         [](Faults&) {},
         send("2\rhello\x18"),
         101,
         "Runtime error 101: write: ",
         [&](Faults& f) { EXPECT_EQ(f.bbs.ReadFile(f.bbs.system + page), ""); }},
        {"capture file full",
         {"--fsize", "2000"},
         [](Faults& f) {
             f.bbs.info.CaptureOn = 1;
             f.bbs.WriteDoorInfo(1);
             f.Door("OLMTOP.PCB", Lines(1000, "TOP"));
         },
         [](Process&) {},
         101,
         "Runtime error 101: write: ",
         [](Faults& f) { EXPECT_EQ(f.bbs.ReadFile(f.bbs.log + "/TAVCAP.1").size(), 0u); }},
        {"capture file in a missing LogDir",
         {},
         [](Faults& f) {
             f.bbs.info.CaptureOn = 1;
             f.bbs.WriteDoorInfo(1);
             std::filesystem::remove_all(f.bbs.log);
         },
         [](Process&) {},
         3,
         "Runtime error 3: create: ",
         [](Faults&) {}},
        {"activity log in a missing LogDir",
         {},
         [](Faults& f) { std::filesystem::remove_all(f.bbs.log); },
         [](Process& p) {
             p.WaitFor("ASK ", 10);
             p.TypeLocal("\x1bOP");  // F1: the line chat, logged at its start and end
             p.WaitFor("LINECHAT", 10);
             p.Send("hi");
             p.Drain(0.2);
             p.TypeLocal("\x1bOP");  // the chat ends; F1 answers the node question with Enter
         },
         0,
         "hi",
         [](Faults& f) { EXPECT_FALSE(f.bbs.Exists(f.bbs.log)); },
         true},
        {"node status on a full disk",
         {"--fsize", "50"},
         [](Faults&) {},
         hangUpInEditor,
         0,
         "Lost carrier",
         [](Faults& f) { EXPECT_EQ(f.bbs.ReadFile(f.bbs.system + "/NODE.1").size(), sizeof(NodeStatusRecord)); }},
        {"no node status yet on a full disk",
         {"--fsize", "50"},
         [](Faults& f) { std::remove((f.bbs.system + "/NODE.1").c_str()); },
         hangUpInEditor,
         0,
         "Lost carrier",
         [](Faults& f) { EXPECT_FALSE(f.bbs.Exists(f.bbs.system + "/NODE.1")); }},
        {"node status read-only",
         {"--obey-modes"},
         [](Faults& f) { chmod((f.bbs.system + "/NODE.1").c_str(), 0444); },
         hangUpInEditor,
         0,
         "Lost carrier",
         [](Faults& f) { EXPECT_EQ(f.NodeStatus(1), 6); }},
        {"read-only SystemDir",
         {"--obey-modes"},
         [](Faults& f) { chmod(f.bbs.system.c_str(), 0555); },
         send("2\rhello\x18"),
         5,
         "Runtime error 5: open: ",
         [&](Faults& f) { EXPECT_FALSE(f.bbs.Exists(f.bbs.system + page)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::remove((bbs.system + page).c_str());
        c.prepare(*this);
        RunSetup setup = OlmSetup(bbs.home, bbs.door);
        setup.pty = c.pty;
        Process p(LimitedSpec(setup, c.limits));
        c.drive(p);
        EXPECT_EQ(p.Wait(10), c.code) << p.err;
        const std::string& console = c.pty ? p.term : p.err;
        if (c.error.rfind("Runtime error", 0) == 0) {
            EXPECT_EQ(LastLine(console).rfind(c.error, 0), 0u) << console;
        } else {
            EXPECT_EQ(console.find("Runtime error"), std::string::npos) << console;
            EXPECT_NE(console.find(c.error), std::string::npos) << console;
        }
        c.check(*this);
        chmod(bbs.system.c_str(), 0755);
        chmod((bbs.system + "/NODE.1").c_str(), 0644);
        std::filesystem::create_directories(bbs.log);
    }
}

// Many nodes send to one node at the same moment: every block lands whole,
// none interleaved with another.
TEST_F(Faults, ManyNodesDeliverToOneNodeAtOnce) {
    constexpr int Senders = 250;
    // Two descriptors per door on this side.
    struct rlimit rl {};
    getrlimit(RLIMIT_NOFILE, &rl);
    if (rl.rlim_cur < 4 * Senders + 64) {
        rl.rlim_cur = std::min<rlim_t>(rl.rlim_max, 4 * Senders + 64);
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    ASSERT_GE(rl.rlim_cur, static_cast<rlim_t>(2 * Senders + 32));
    // Node numbers go up to 225; the senders share 3..225 round.
    auto nodeOf = [](int i) { return 3 + i % 223; };
    for (int n = 3; n <= 225; ++n) {
        bbs.info.NodeNumber = static_cast<std::uint8_t>(n);
        bbs.WriteAll(n);
    }
    auto message = [](int i) {
        std::string m;
        for (int line = 1; line <= 8; ++line) {
            std::string text = "sender " + std::to_string(i) + " line " + std::to_string(line) + " ";
            m += text + std::string(79 - text.size(), static_cast<char>('a' + i % 26)) + "\r";
        }
        return m;
    };
    auto block = [&](int i) {
        std::string b = "\r\n";
        std::string m = message(i);
        for (std::size_t at = 0; at < m.size();) {
            std::size_t cr = m.find('\r', at);
            b += m.substr(at, cr - at) + "\r\n";
            at = cr + 1;
        }
        // The eighth Enter leaves the editor on line 1 again, with no line 9.
        return b + "\r\n";
    };
    std::vector<std::unique_ptr<Process>> doors;
    for (int i = 0; i < Senders; ++i) {
        doors.push_back(std::make_unique<Process>(OlmSetup(bbs.home, bbs.door, {std::to_string(nodeOf(i))})));
        doors.back()->Send("2\r" + message(i));
    }
    // Everyone at the end of the editor, then Ctrl-X to all at once.
    for (int i = 0; i < Senders; ++i) ASSERT_TRUE(doors[i]->WaitFor("line 8 ", 20)) << i << doors[i]->err;
    for (auto& d : doors) d->Send("\x18");
    for (int i = 0; i < Senders; ++i) EXPECT_EQ(doors[i]->Wait(30), 0) << i << doors[i]->err;
    std::string page = bbs.ReadFile(bbs.system + "/SXPAGE.2");
    std::size_t total = 0;
    for (int i = 0; i < Senders; ++i) {
        EXPECT_NE(page.find(block(i)), std::string::npos) << i;
        total += block(i).size();
    }
    EXPECT_EQ(page.size(), total);
}

// This node's status file rewritten 200 times while other processes read
// it: no reader ever finds it empty or short.
TEST_F(Faults, StatusRewritesNeverShowAShortRecord) {
    const std::string name = bbs.system + "/NODE.1";
    std::atomic<bool> done{false};
    std::atomic<long> reads{0}, shortReads{0};
    auto reader = [&] {
        char buf[256];
        while (!done) {
            struct stat st;
            if (stat(name.c_str(), &st) == 0 && st.st_size != static_cast<off_t>(sizeof(NodeStatusRecord)))
                ++shortReads;
            int fd = open(name.c_str(), O_RDONLY);
            if (fd < 0) {
                ++shortReads;
                continue;
            }
            ssize_t n = read(fd, buf, sizeof buf);
            close(fd);
            if (n != static_cast<ssize_t>(sizeof(NodeStatusRecord))) ++shortReads;
            ++reads;
        }
    };
    // The readers are threads of this process, the writer a process of its
    // own, as another node's door is.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(reader);
    for (int round = 0; round < 5; ++round) {
        RunSetup setup;
        setup.binary = BinaryPath("statuswriter");
        setup.args = {bbs.system, "1", "200"};
        setup.caller = false;
        Process writer(setup);
        EXPECT_EQ(writer.Wait(10), 0) << writer.err;
    }
    done = true;
    for (auto& t : threads) t.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(shortReads.load(), 0);
    EXPECT_EQ(NodeStatus(1), 199 % 33);
}

}  // namespace

// Soak run of the real door: many sessions one after another on one node,
// then many at once on as many nodes, with callers that send, abort, hang up
// in the editor, or are ended by SIGTERM at the node question. Checked:
// every session ends with code 0, the messages sent land whole, each
// session holds the same number of descriptors at the node question and in
// the editor, no zombie is left, and peak memory per session stays flat.
// Not part of the tests (it runs for minutes): bench/soak.sh runs it.
//
// soak [sequential-sessions] [parallel-sessions]   (defaults 1000, 100)
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "tests/support/bbs.h"
#include "tests/support/process.h"

namespace {

// The colon added to the key makes the match exact, and atol skips the padding and stops before "
// kB". The result is -1 when the process or the key is gone.
long StatusKb(pid_t pid, const char* key) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line, k = std::string(key) + ":";
    while (std::getline(f, line))
        if (line.rfind(k, 0) == 0) return std::atol(line.c_str() + k.size());
    return -1;
}

// Counts the entries of /proc/PID/fd, leaving out "." and "..". The -1 for a directory that cannot
// be opened is passed over by Tally::Add.
int OpenFds(pid_t pid) {
    DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (d == nullptr) return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

// Zombies whose parent is this process.
int Zombies() {
    int n = 0;
    DIR* d = opendir("/proc");
    if (d == nullptr) return -1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream f(std::string("/proc/") + e->d_name + "/stat");
        std::string stat;
        std::getline(f, stat);
        // The program name stands in parentheses and may itself hold spaces or ")", so the fields
        // are found from the last ")". In "123 (olm) Z 77" that is index 8, the state is at 10 and
        // the parent's pid starts at 12.
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size()) continue;
        char state = stat[close + 2];
        int ppid = std::atoi(stat.c_str() + close + 4);
        if (state == 'Z' && ppid == getpid()) ++n;
    }
    closedir(d);
    return n;
}

enum class Leave { Send, Abort, HangUp, Sigterm };

// leave and index have no defaults and must be set before Drive. The -1 figures mean "never read";
// code is set from Wait once the session is over.
struct Session {
    std::unique_ptr<Process> p;
    Leave leave;
    int index;
    int fdsAtQuestion = -1, fdsInEditor = -1;
    long hwm = -1;
    int code = -2;
};

std::string Message(int i) { return "soak message " + std::to_string(i) + "\rsecond line\r"; }
// Message(i) as it must stand in the page file, each typed CR now CR LF and a blank line around
// it. The line ends right after the number, so block 7 is not found inside block 70.
std::string Block(int i) { return "\r\nsoak message " + std::to_string(i) + "\r\nsecond line\r\n\r\n"; }

// The minima start far too high and the maxima at -1, so the first sample replaces both. With no
// sample at all fdMin and fdMax stay unequal, which fails the phase in main.
struct Tally {
    int sessions = 0, bad = 0;
    int fdMin = 1 << 30, fdMax = -1, fdChanged = 0;
    long hwmMin = 1L << 40, hwmMax = -1, hwmFirst = -1, hwmLast = -1;
    std::vector<int> sent;
    void Add(const Session& s) {
        ++sessions;
        if (s.code != 0) {
            ++bad;
            std::fprintf(stderr, "session %d ended with %d: %s\n", s.index, s.code, s.p->err.c_str());
        }
        // A session ended by SIGTERM has no editor figure, so it adds one sample here and cannot
        // count as changed below.
        for (int f : {s.fdsAtQuestion, s.fdsInEditor}) {
            if (f < 0) continue;
            fdMin = std::min(fdMin, f);
            fdMax = std::max(fdMax, f);
        }
        if (s.fdsInEditor >= 0 && s.fdsInEditor != s.fdsAtQuestion) ++fdChanged;
        if (s.hwm > 0) {
            hwmMin = std::min(hwmMin, s.hwm);
            hwmMax = std::max(hwmMax, s.hwm);
            if (hwmFirst < 0) hwmFirst = s.hwm;
            hwmLast = s.hwm;
        }
        // An aborted or hung-up session must leave nothing in the page file, so only these indexes
        // are handed to BlocksOk.
        if (s.leave == Leave::Send && s.code == 0) sent.push_back(s.index);
    }
};

RunSetup Launch(const BbsTree& bbs, int node) {
    RunSetup setup = OlmSetup(bbs.home, bbs.door, {std::to_string(node)});
    // The UART's one-second hang-up, shortened.
    setup.env["TAVERN_CLOCK_RATE"] = "10";
    return setup;
}

void Start(Session& s, const BbsTree& bbs, int node) { s.p = std::make_unique<Process>(Launch(bbs, node)); }

// Brings one session to its end; the door's figures are read while it
// waits at the node question and in the editor.
void Drive(Session& s) {
    Process& p = *s.p;
    // On a timeout Drive just returns with the figures unread; main still waits for the exit and
    // judges the session by its code.
    if (!p.WaitFor("ASK ", 20)) return;
    s.fdsAtQuestion = OpenFds(p.pid());
    if (s.leave == Leave::Sigterm) {
        // Read before the signal: once the process has exited, its status no longer has a VmHWM
        // line.
        s.hwm = StatusKb(p.pid(), "VmHWM");
        p.Signal(SIGTERM);
        return;
    }
    // Picks node 2 as the one to write to, which is why BlocksOk reads SXPAGE.2.
    p.Send("2\r");
    if (!p.WaitFor("EDIT", 20)) return;
    p.Send(Message(s.index));
    // Waits until the last typed line has come back, so that the figures and the leaving key or
    // hang-up come after the whole message has been taken in.
    p.WaitFor("second line", 20);
    s.fdsInEditor = OpenFds(p.pid());
    s.hwm = StatusKb(p.pid(), "VmHWM");
    switch (s.leave) {
    case Leave::Send: p.Send("\x18"); break;
    case Leave::Abort: p.Send("\x01"); break;
    case Leave::HangUp: p.CloseCaller(); break;
    // Not reached, as these sessions returned above; it keeps the switch complete.
    case Leave::Sigterm: break;
    }
}

// The ms figure is the phase's time divided by its sessions. For the parallel phase that is a
// share of the total, not how long one session lasted.
void Report(const char* phase, const Tally& t, double seconds, int zombies, bool blocksOk) {
    std::printf("%s: %d sessions in %.1f s (%.0f ms each), %d not ending with 0\n", phase, t.sessions, seconds,
                1000.0 * seconds / std::max(1, t.sessions), t.bad);
    std::printf("  descriptors at the node question and in the editor: %d..%d, %d sessions changed between them\n",
                t.fdMin, t.fdMax, t.fdChanged);
    std::printf("  peak memory (VmHWM) per session: %ld..%ld kB (first %ld, last %ld)\n", t.hwmMin, t.hwmMax,
                t.hwmFirst, t.hwmLast);
    std::printf("  zombies afterwards: %d; %zu messages sent, SXPAGE.2 %s\n", zombies, t.sent.size(),
                blocksOk ? "holds each whole and nothing else" : "WRONG");
}

// Order is not checked, since parallel sessions may write in any order. Finding each block and
// then comparing sizes also catches duplicates and stray text: blocks 7 and 8 are 33 bytes each,
// so a page of 99 bytes fails although both are found.
bool BlocksOk(const BbsTree& bbs, const std::vector<int>& sent) {
    std::string page = bbs.ReadFile(bbs.system + "/SXPAGE.2");
    std::size_t total = 0;
    for (int i : sent) {
        if (page.find(Block(i)) == std::string::npos) return false;
        total += Block(i).size();
    }
    return page.size() == total;
}

void Prepare(BbsTree& bbs, int nodes) {
    bbs.config.ComBaud = 38400;
    bbs.config.NodeCount = 4;
    for (int n = 1; n <= nodes; ++n) {
        bbs.info.NodeNumber = static_cast<std::uint8_t>(n);
        bbs.WriteAll(n);
    }
    bbs.AddCaller(1, "ANN LEE", "PORTSMOUTH", 6, "Online");
    bbs.AddCaller(2, "RITA HAYES", "LEEDS", 26, "Main Board");
    // Short screens with fixed words. Drive waits for "ASK " and "EDIT", so no screen shown
    // earlier may contain them.
    auto door = [&](const char* name, const char* text) { bbs.WriteFile(bbs.door + "/" + name, text); };
    door("OLMTOP.PCB", "@X1FTOP of the soak\r\n");
    door("OLMWTOP.PCB", "WTOP\r\n");
    door("OLMWMID.PCB", "MID @MCI1@ @MCI2@ @MCI4@\r\n");
    door("OLMWBOT.PCB", "WBOT\r\n");
    door("OLMMID.PCB", "ASK ");
    door("OLMEDIT.PCB", "EDIT\r\n");
    door("OLMSEND.PCB", "SENT\r\n");
    door("OLMABORT.PCB", "ABORTED\r\n");
    door("OLMNOT.PCB", "NOT\r\n");
}

// Relies on Leave having four values in this order: session 0 sends, 1 aborts, 2 hangs up, 3 gets
// SIGTERM, 4 sends again.
Leave LeaveOf(int i) { return static_cast<Leave>(i % 4); }

}  // namespace

int main(int argc, char** argv) {
    const int sequential = argc > 1 ? std::atoi(argv[1]) : 1000;
    // The parallel phase uses nodes 3 to parallel + 2, so the cap makes 224 the highest, which
    // fits the 8-bit NodeNumber.
    const int parallel = std::min(argc > 2 ? std::atoi(argv[2]) : 100, 222);
    struct rlimit rl {};
    getrlimit(RLIMIT_NOFILE, &rl);
    // Raises the soft limit to the hard one, as the parallel phase holds the callers' ends of all
    // its sessions open at once.
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
    bool ok = true;

    {
        BbsTree bbs(1);
        Prepare(bbs, 1);
        Tally t;
        auto start = bench::Clock::now();
        for (int i = 0; i < sequential; ++i) {
            Session s;
            s.index = i;
            s.leave = LeaveOf(i);
            Start(s, bbs, 1);
            Drive(s);
            s.code = s.p->Wait(20);
            t.Add(s);
        }
        double took = bench::SecondsSince(start);
        int zombies = Zombies();
        bool blocks = BlocksOk(bbs, t.sent);
        Report("one node, one after another", t, took, zombies, blocks);
        // fdChanged compares the two counts within a session; fdMin == fdMax also demands the same
        // count across sessions, so a slow leak from one to the next shows.
        ok = ok && t.bad == 0 && zombies == 0 && blocks && t.fdChanged == 0 && t.fdMin == t.fdMax;
    }
    {
        BbsTree bbs(1);
        Prepare(bbs, parallel + 2);
        std::vector<Session> sessions(static_cast<std::size_t>(parallel));
        auto start = bench::Clock::now();
        for (int i = 0; i < parallel; ++i) {
            sessions[i].index = i;
            sessions[i].leave = LeaveOf(i);
            // Nodes 1 and 2 are left to the two callers Prepare adds, node 2 being the one written
            // to.
            Start(sessions[i], bbs, 3 + i);
        }
        // Begins only after every door has been started, so they are alive together; those further
        // back wait at their node question until their turn.
        for (auto& s : sessions) Drive(s);
        Tally t;
        for (auto& s : sessions) {
            s.code = s.p->Wait(30);
            t.Add(s);
        }
        double took = bench::SecondsSince(start);
        // Destroys the Process objects before zombies are counted, as the end of each loop pass
        // does in the first phase.
        sessions.clear();
        int zombies = Zombies();
        bool blocks = BlocksOk(bbs, t.sent);
        Report("many nodes at once", t, took, zombies, blocks);
        ok = ok && t.bad == 0 && zombies == 0 && blocks && t.fdChanged == 0 && t.fdMin == t.fdMax;
    }
    std::printf("soak %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}

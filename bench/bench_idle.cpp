// A door waiting for its caller: the real olm on a small BBS tree, the
// caller on a socket pair sitting at the node question for a minute. The
// figures are the CPU time the door used as a share of the wall time, and
// its wake-ups per second (voluntary context switches, from
// /proc/<pid>/status). A `sleep` process watched over the same minute
// is the in-run reference.
// Budget: at most 0.01 % CPU and at most 0.1 wake-ups a second.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/bench_util.h"
#include "tests/support/bbs.h"
#include "tests/support/process.h"

namespace {

constexpr double IdleSeconds = 60;  // a whole clock minute, so its one pass is counted
constexpr double BudgetCpuPercent = 0.01;
constexpr double BudgetWakeups = 0.1;
// What a comparable door kit measured on this machine, for the printout.
constexpr double OtherKitCpuPercent = 0.18;
constexpr double OtherKitWakeups = 78;

struct Usage {
    double cpuSeconds = 0;
    long voluntary = 0;
};

// CPU time from /proc/<pid>/schedstat (nanoseconds on the CPU), or from
// the clock ticks of /proc/<pid>/stat where that is missing.
double CpuSeconds(pid_t pid) {
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long ns = 0;
    if (sched >> ns) return static_cast<double>(ns) / 1e9;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long VoluntarySwitches(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return -1;
}

Usage Sample(pid_t pid) { return Usage{CpuSeconds(pid), VoluntarySwitches(pid)}; }

pid_t StartSleep() {
    pid_t pid = fork();
    if (pid == 0) {
        execlp("sleep", "sleep", "120", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

}  // namespace

int main() {
    BbsTree bbs(1);
    bench::WriteDoorTree(bbs, 2);
    Process door(OlmSetup(bbs.home, bbs.door));
    if (!door.WaitFor("ASK ", 10)) {
        std::fprintf(stderr, "the door did not reach its node question:\n%s\n", door.err.c_str());
        return 1;
    }
    const pid_t reference = StartSleep();
    // Start-up is over; let the door settle into its wait.
    usleep(500 * 1000);

    const Usage doorBefore = Sample(door.pid()), sleepBefore = Sample(reference);
    const auto start = bench::Clock::now();
    usleep(static_cast<useconds_t>(IdleSeconds * 1e6));
    const double wall = bench::SecondsSince(start);
    const Usage doorAfter = Sample(door.pid()), sleepAfter = Sample(reference);

    kill(reference, SIGKILL);
    waitpid(reference, nullptr, 0);
    const bool stillWaiting = door.CallerConnected();

    const double doorCpu = (doorAfter.cpuSeconds - doorBefore.cpuSeconds) / wall * 100;
    const double sleepCpu = (sleepAfter.cpuSeconds - sleepBefore.cpuSeconds) / wall * 100;
    const double doorWakeups = static_cast<double>(doorAfter.voluntary - doorBefore.voluntary) / wall;
    const double sleepWakeups = static_cast<double>(sleepAfter.voluntary - sleepBefore.voluntary) / wall;

    bool met = stillWaiting;
    if (!stillWaiting) std::printf("the door left its node question during the measurement\n");
    met &= bench::Report({.name = "idle door, CPU",
                          .value = doorCpu,
                          .unit = "%",
                          .reference = "sleep",
                          .referenceValue = sleepCpu,
                          .goal = bench::AtMost,
                          .limit = BudgetCpuPercent,
                          .note = bench::Format("other door kit %.2f %%", OtherKitCpuPercent)});
    met &= bench::Report({.name = "idle door, wake-ups",
                          .value = doorWakeups,
                          .unit = "/s",
                          .reference = "sleep",
                          .referenceValue = sleepWakeups,
                          .goal = bench::AtMost,
                          .limit = BudgetWakeups,
                          .note = bench::Format("other door kit %.0f/s", OtherKitWakeups)});
    door.CloseCaller();
    door.Wait(10);
    return met ? 0 : 1;
}

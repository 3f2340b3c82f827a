// Hang-up to exit: the real olm waits at its node question with its caller
// on a socket pair; the caller hangs up (closes its end) and the time until
// the door's process has exited is taken, through the UART driver and
// through the FOSSIL driver. The reference in the same run is a plain C
// child process that polls its end of a socket pair and exits when the
// peer hangs up, timed the same way.
// Goal: at most 10 ms from the hang-up to the exit, with either driver.
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "tests/support/bbs.h"
#include "tests/support/process.h"

namespace {

constexpr int Rounds = 15;
constexpr double GoalMs = 10;

// One door at its node question: ms from the caller's hang-up to its exit.
double DoorHangUpMs(int driver) {
    BbsTree bbs(1);
    bench::WriteDoorTree(bbs, driver);
    Process door(OlmSetup(bbs.home, bbs.door));
    if (!door.WaitFor("ASK ", 10)) {
        std::fprintf(stderr, "the door did not reach its node question:\n%s\n", door.err.c_str());
        return -1;
    }
    // Let the door settle into its key wait.
    usleep(50 * 1000);
    const auto start = bench::Clock::now();
    door.CloseCaller();
    bench::AwaitExit(door.pid());
    const double ms = bench::SecondsSince(start) * 1000;
    if (door.Wait(5) != 0) std::fprintf(stderr, "the door did not end with exit code 0:\n%s\n", door.err.c_str());
    return ms;
}

// The reference: a child that polls its end and exits at the hang-up.
double ReferenceHangUpMs() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(sv[0]);
        char buf[256];
        for (;;) {
            pollfd p{sv[1], POLLIN, 0};
            if (poll(&p, 1, -1) < 0) continue;
            if (read(sv[1], buf, sizeof buf) <= 0) _exit(0);
        }
    }
    close(sv[1]);
    usleep(50 * 1000);
    const auto start = bench::Clock::now();
    shutdown(sv[0], SHUT_RDWR);
    close(sv[0]);
    bench::AwaitExit(pid);
    const double ms = bench::SecondsSince(start) * 1000;
    waitpid(pid, nullptr, 0);
    return ms;
}

}  // namespace

int main() {
    std::vector<double> uart, fossil, reference;
    for (int i = 0; i < Rounds; ++i) {
        uart.push_back(DoorHangUpMs(2));
        fossil.push_back(DoorHangUpMs(1));
        reference.push_back(ReferenceHangUpMs());
    }
    const double ref = bench::Percentile(reference, 0.5);
    bool met = true;
    for (auto [name, samples] :
         {std::pair{"hang-up to exit, UART", &uart}, std::pair{"hang-up to exit, FOSSIL", &fossil}}) {
        const double median = bench::Percentile(*samples, 0.5);
        met &= bench::Report(
            {.name = name,
             .value = median,
             .unit = "ms",
             .reference = "C program",
             .referenceValue = ref,
             .goal = bench::AtMost,
             .limit = GoalMs,
             .note = bench::Format("median of %.0f; slowest %.1f ms", Rounds, bench::Percentile(*samples, 1.0))});
    }
    return met ? 0 : 1;
}

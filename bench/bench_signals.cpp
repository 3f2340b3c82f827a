// Signals at start-up: the real olm started as bench_startup starts it gets
// SIGTERM, SIGHUP or SIGUSR1 at once after its exec has succeeded (the
// moment a BBS's spawn call returns) or up to 2 ms later. A door that a
// signal kills leaves its node marked busy; it must end as at a lost carrier
// (SIGTERM, SIGHUP) or go on (SIGUSR1, the screen dump request). The figure
// is the share of runs from 0.25 ms on in which a signal killed the door;
// the reference is the C program of bench_startup, which has no handlers,
// started and signalled the same way (it shows that the signals do come
// that early). A signal sent at once may still arrive while the kernel is
// setting up the new program, before its first instruction, where no
// program can catch it: those runs are counted in the note.
// `bench_signals detail` prints the runs killed for each signal and delay.
// Goal: no door killed from 0.25 ms after exec on.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "tests/support/bbs.h"
#include "tests/support/process.h"

namespace {

constexpr int Runs = 20;
constexpr int Signals[] = {SIGTERM, SIGHUP, SIGUSR1};
constexpr double DelaysMs[] = {0, 0.25, 0.5, 1, 2};
constexpr int WaitMs = 5000;

enum class Outcome { Killed, Survived, Failed };

// Waits for pid for up to ms; false when it is still running.
bool WaitExit(pid_t pid, int ms, int& status) {
    for (int waited = 0; waited <= ms; ++waited) {
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        usleep(1000);
    }
    return false;
}

// Starts binary as the door is started, sends sig delayMs after its exec
// has succeeded, then lets it run to its first byte (SIGUSR1) and hangs up.
Outcome Run(const std::string& binary, const std::string& cwd, const std::vector<std::string>& env, int sig,
            double delayMs) {
    int sv[2], execPipe[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return Outcome::Failed;
    if (pipe2(execPipe, O_CLOEXEC) != 0) return Outcome::Failed;
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>("1"), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(sv[1], 3);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(sv[1]);
    close(execPipe[1]);
    char b;
    while (read(execPipe[0], &b, 1) > 0) {}  // end of file: the exec has succeeded
    close(execPipe[0]);
    if (delayMs > 0) {
        timespec t{0, static_cast<long>(delayMs * 1e6)};
        nanosleep(&t, nullptr);
    }
    kill(pid, sig);
    pollfd p{sv[0], POLLIN, 0};
    if (sig == SIGUSR1 && poll(&p, 1, WaitMs) == 1) (void)!read(sv[0], &b, 1);
    shutdown(sv[0], SHUT_RDWR);
    int status = 0;
    if (!WaitExit(pid, WaitMs, status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        close(sv[0]);
        return Outcome::Failed;
    }
    close(sv[0]);
    return WIFSIGNALED(status) && WTERMSIG(status) == sig ? Outcome::Killed : Outcome::Survived;
}

}  // namespace

int main(int argc, char** argv) {
    const bool detail = argc > 1 && std::string(argv[1]) == "detail";
    BbsTree bbs(1);
    bench::WriteDoorTree(bbs, 2);
    const RunSetup setup = OlmSetup(bbs.home, bbs.door, {});
    const std::vector<std::string> env = {"TAVERN=" + bbs.home, "TAVERN_CONSOLE=none",
                                          "TAVERN_CLOCK=" + setup.env.at("TAVERN_CLOCK"),
                                          "TAVERN_COM1=nullmodem socket:3 telnet:0", "PATH=/usr/bin:/bin"};
    int doorKilled = 0, referenceKilled = 0, failed = 0, runs = 0, atOnceKilled = 0, atOnceRuns = 0;
    for (int sig : Signals) {
        for (double delay : DelaysMs) {
            int killed = 0;
            for (int i = 0; i < Runs; ++i) {
                Outcome door = Run(BinaryPath("olm"), bbs.door, env, sig, delay);
                Outcome reference = Run(BinaryPath("bench_first_byte"), bbs.door, env, sig, delay);
                killed += door == Outcome::Killed;
                failed += door == Outcome::Failed;
                if (delay > 0) referenceKilled += reference == Outcome::Killed;
            }
            if (delay > 0) {
                doorKilled += killed;
                runs += Runs;
            } else {
                atOnceKilled += killed;
                atOnceRuns += Runs;
            }
            if (detail)
                std::printf("%-8s %4.2f ms after exec: %2d of %d doors killed\n", sigabbrev_np(sig), delay, killed,
                            Runs);
        }
    }
    if (failed > 0) std::fprintf(stderr, "%d doors did not end within %d ms of the hang-up\n", failed, WaitMs);
    char note[120];
    std::snprintf(note, sizeof note, "%d runs 0.25 to 2 ms after exec; sent at once: %d of %d killed", runs,
                  atOnceKilled, atOnceRuns);
    const bool met = bench::Report({.name = "signal at start: killed",
                                    .value = 100.0 * doorKilled / runs,
                                    .unit = "%",
                                    .reference = "C program",
                                    .referenceValue = 100.0 * referenceKilled / runs,
                                    .goal = bench::AtMost,
                                    .limit = 0,
                                    .note = note});
    return met && failed == 0 ? 0 : 1;
}

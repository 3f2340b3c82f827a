// Spawn to first byte: the real olm started as a BBS starts it (node 1, the
// caller on a socket handed over as descriptor 3, no sysop view), timed from
// the fork to the first byte its caller receives (the door's first screen,
// after every start-up file has been read). The reference in the same run is
// a plain C program (bench/first_byte.c) on the same kind of socket, started
// the same way. Each is started Rounds times, alternating; the medians are
// compared.
// Goal: at most 1.5 times the C program.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "tests/support/bbs.h"
#include "tests/support/process.h"

namespace {

constexpr int Rounds = 40;
constexpr double GoalRatio = 1.5;

// ms from the fork to the first byte on the caller's end; the program is
// then hung up on and reaped.
double FirstByteMs(const std::string& binary, const std::string& cwd, const std::vector<std::string>& env) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>("1"), nullptr};
    const auto start = bench::Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(sv[1], 3);  // dup2 clears close-on-exec on the copy
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);  // the closing report
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(sv[1]);
    char b;
    const bool got = read(sv[0], &b, 1) == 1;
    const double ms = bench::SecondsSince(start) * 1000;
    shutdown(sv[0], SHUT_RDWR);
    close(sv[0]);
    waitpid(pid, nullptr, 0);
    return got ? ms : -1;
}

}  // namespace

int main(int argc, char**) {
    BbsTree bbs(1);
    bench::WriteDoorTree(bbs, 2);
    // The clock the tree's caller logged on by (OlmSetup's): with the
    // machine's own clock the caller's time may be used up, and the door
    // would go from its first screen straight to its end.
    const RunSetup setup = OlmSetup(bbs.home, bbs.door, {});
    const std::string clock = setup.env.at("TAVERN_CLOCK");
    if (argc > 1) {  // the door's environment, for strace or ltrace
        std::printf(
            "cd %s && TAVERN=%s TAVERN_CONSOLE=none TAVERN_CLOCK='%s' TAVERN_COM1='nullmodem socket:3 telnet:0' "
            "build/olm 1\n",
            bbs.door.c_str(), bbs.home.c_str(), clock.c_str());
        std::fflush(stdout);
        pause();
    }
    const std::vector<std::string> env = {"TAVERN=" + bbs.home, "TAVERN_CONSOLE=none", "TAVERN_CLOCK=" + clock,
                                          "TAVERN_COM1=nullmodem socket:3 telnet:0", "PATH=/usr/bin:/bin"};
    std::vector<double> door, reference;
    for (int i = 0; i < Rounds; ++i) {
        door.push_back(FirstByteMs(BinaryPath("olm"), bbs.door, env));
        reference.push_back(FirstByteMs(BinaryPath("bench_first_byte"), bbs.door, env));
        if (door.back() < 0 || reference.back() < 0) {
            std::fprintf(stderr, "no first byte came (door %.1f, reference %.1f)\n", door.back(), reference.back());
            return 1;
        }
    }
    const bool met =
        bench::Report({.name = "spawn to first byte",
                       .value = bench::Percentile(door, 0.5),
                       .unit = "ms",
                       .reference = "C program",
                       .referenceValue = bench::Percentile(reference, 0.5),
                       .goal = bench::AtMost,
                       .limit = GoalRatio,
                       .ratioGoal = true,
                       .note = bench::Format("median of %.0f; fastest %.2f ms", Rounds, bench::Percentile(door, 0))});
    return met ? 0 : 1;
}

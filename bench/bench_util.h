// What the benchmarks share: a reader that takes everything a socket gets,
// the socket copy that serves as the in-run reference for throughput, and
// the one-line report every figure is printed in.
#pragma once

#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/session/startup.h"
#include "tests/support/bbs.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads one end of a socket until it closes, counting the bytes (and
// keeping them when asked).
struct Sink {
    int fd;
    bool keep;
    std::atomic<std::size_t> bytes{0};
    std::string kept;
    std::thread reader;
    explicit Sink(int f, bool keepBytes = false) : fd(f), keep(keepBytes) {
        reader = std::thread([this] {
            std::vector<char> buf(65536);
            for (;;) {
                ssize_t n = read(fd, buf.data(), buf.size());
                if (n <= 0) break;
                if (keep) kept.append(buf.data(), static_cast<std::size_t>(n));
                bytes += static_cast<std::size_t>(n);
            }
        });
    }
    void Join() {
        if (reader.joinable()) reader.join();
        close(fd);
    }
};

// The reference: the same bytes written over a socket pair in 4 KiB writes
// and read by a thread, in MB/s.
inline double SocketCopyMBps(const std::string& bytes) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
    Sink sink(sv[1]);
    const auto start = Clock::now();
    for (std::size_t off = 0; off < bytes.size();) {
        ssize_t n = write(sv[0], bytes.data() + off, std::min<std::size_t>(4096, bytes.size() - off));
        if (n <= 0) break;
        off += static_cast<std::size_t>(n);
    }
    shutdown(sv[0], SHUT_WR);
    sink.Join();
    const double secs = SecondsSince(start);
    close(sv[0]);
    return secs > 0 ? bytes.size() / secs / 1e6 : 0;
}

// One figure of `make bench`, printed on one line beside the reference
// measured in the same run, the ratio of the two, and the goal:
//
//   idle door, CPU          0.004 %      | sleep             0.000 %      |     -  | goal <= 0.01 %     PASS
//   spawn to first byte     2.100 ms     | C program         1.600 ms     | 1.31x  | goal <= 1.5x       PASS
//
// The goal is on the figure itself, or on the ratio when ratioGoal is set.
// A note (what a comparable door kit measured, the median beside a p99)
// follows the verdict. Fill it with designated initializers:
//   bench::Report({.name = "...", .value = v, .unit = "ms", .reference = "C program",
//                  .referenceValue = r, .goal = bench::AtMost, .limit = 10});
enum Goal { AtMost, AtLeast };

// A figure names only the members it uses; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

struct Figure {
    std::string name;
    double value = 0;
    std::string unit;
    std::string reference;      // what the reference is
    double referenceValue = 0;  // in the figure's unit
    Goal goal = AtMost;
    double limit = 0;
    bool ratioGoal = false;
    std::string note;
};

inline double Ratio(const Figure& f) { return f.referenceValue > 0 ? f.value / f.referenceValue : 0; }

inline bool Met(const Figure& f) {
    const double v = f.ratioGoal ? Ratio(f) : f.value;
    if (f.ratioGoal && !(f.referenceValue > 0)) return false;
    return f.goal == AtMost ? v <= f.limit : v >= f.limit;
}

// Prints the figure's line; returns whether the goal was met.
inline bool Report(const Figure& f) {
    char ratio[32] = "    -";
    if (f.referenceValue > 0) std::snprintf(ratio, sizeof ratio, "%6.2fx", Ratio(f));
    char goal[48];
    std::snprintf(goal, sizeof goal, "%s %g%s%s", f.goal == AtMost ? "<=" : ">=", f.limit, f.ratioGoal ? "x" : " ",
                  f.ratioGoal ? "" : f.unit.c_str());
    const bool met = Met(f);
    std::printf("%-30s %9.3f %-5s | %-16s %9.3f %-5s | %7s | goal %-12s %s", f.name.c_str(), f.value, f.unit.c_str(),
                f.reference.c_str(), f.referenceValue, f.unit.c_str(), ratio, goal, met ? "PASS" : "FAIL");
    if (!f.note.empty()) std::printf("  (%s)", f.note.c_str());
    std::printf("\n");
    std::fflush(stdout);
    return met;
}

// Blocks until the process has exited, leaving it to be reaped.
inline void AwaitExit(pid_t pid) {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {}
}

// The value below which the given share of the samples lie (0.5 median).
inline double Percentile(std::vector<double> samples, double share) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    std::size_t i = static_cast<std::size_t>(share * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(i, samples.size() - 1)];
}

// A door tree for the benchmarks that run the real program: caller ANN LEE
// on node 1, a user on node 2, the door's display files short, so that the
// door reaches its node question ("ASK ") at once.
inline void WriteDoorTree(BbsTree& bbs, int driver) {
    bbs.config.ComBaud = 38400;
    bbs.config.ComDriver = static_cast<std::uint8_t>(driver);
    SetText(bbs.info.Emulation, "ANS");
    bbs.WriteAll(1);
    bbs.AddCaller(1, "ANN LEE", "PORTSMOUTH", 6, "Online");
    bbs.AddCaller(2, "RITA HAYES", "LEEDS", 26, "Main Board");
    bbs.WriteMarkerScreens();
}

inline std::string Format(const char* fmt, double a) {
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, a);
    return buf;
}
inline std::string Format(const char* fmt, double a, double b) {
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// The kit started as the door starts it, on node 1 of a tree whose files
// are written: the caller on a socket pair (telnet on), read by a thread,
// and the sysop's view on a pseudo-terminal this program opens and reads
// (TAVERN_CONSOLE=/dev/pts/N, TERM=xterm).
struct ViewedKit {
    int lineFd = -1;  // the kit's end of the caller's socket
    std::unique_ptr<Sink> view, caller;

    bool Start(const BbsTree& tree) {
        int master = -1, slave = -1;
        char ptyName[128] = {};
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        if (openpty(&master, &slave, ptyName, nullptr, &ws) != 0) {
            std::perror("openpty");
            return false;
        }
        view = std::make_unique<Sink>(master);
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
            std::perror("socketpair");
            return false;
        }
        lineFd = sv[0];
        caller = std::make_unique<Sink>(sv[1]);
        setenv("TAVERN", tree.home.c_str(), 1);
        // utf8:0: code page 437 as a BBS terminal takes it, without waiting
        // for a terminal type this caller never names.
        setenv("TAVERN_COM1", ("nullmodem socket:" + std::to_string(lineFd) + " telnet:1 utf8:0").c_str(), 1);
        setenv("TAVERN_CONSOLE", ptyName, 1);
        setenv("TERM", "xterm", 1);
        unsetenv("TAVERN_CLOCK");
        char prog[] = "olm", node[] = "1";
        char* argv[] = {prog, node, nullptr};
        KitMain(2, argv);
        return true;
    }
};

}  // namespace bench

// Display-file throughput: a 1 MiB ANSI display file shown through
// ShowDisplayFile to a telnet caller on a socket, with the capture file on
// and the sysop's local view on (on a pseudo-terminal this program opens
// and reads, TAVERN_CONSOLE=/dev/pts/N, TERM=xterm),
// through the FOSSIL driver and through the UART driver, against copying
// the same bytes over a socket in the same run. Two figures per driver:
// MB/s (best of 3 rounds) and instructions per byte of the file, counted
// by callgrind in one round after a first one, with the same split by layer
// (bench_callgrind.h); the socket copy is counted in the same run.
// Goals: at least 40 MB/s with either driver; at most 120 instructions a
// byte through the FOSSIL, 160 through the UART.
//
// bench_display              both drivers, each in a process of its own
// bench_display fossil|uart  one driver in this process (for profiling)
// bench_display count fossil|uart
//                            the counted run (under callgrind, started by
//                            the first form with --instr-atstart=no)
// bench_display split FILE   the split by layer of a dump of the counted run
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_callgrind.h"
#include "bench/bench_util.h"
#include "kit/comm/uart.h"
#include "kit/output/capture.h"
#include "kit/output/display.h"
#include "kit/session/globals.h"
#include "kit/session/startup.h"
#include "platform/crt/host.h"
#include "platform/line/line.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"
#include "tests/support/bbs.h"

namespace {

constexpr std::size_t FileBytes = 1 << 20;
constexpr double BudgetMBps = 40.0;
constexpr double BudgetFossilPerByte = 120.0;
constexpr double BudgetUartPerByte = 160.0;
constexpr int Rounds = 3;
constexpr int CountedRounds = 2;  // the second is counted

// A sysop's ANSI screen: colour codes, cursor sequences, a macro, text.
std::string AnsiFile() {
    const std::string lines[] = {
        "@X1F\xDA\xC4\xC4\xC4 Welcome to @BOARDNAME@, @USERNAME@! \xC4\xC4\xC4\xBF",
        "\x1b[1;33mFiles \x1b[0;37m... \x1b[1;32m12,345 \x1b[0;36mmessages waiting for you today",
        "@X07The quick brown fox jumps over the lazy dog, 0123456789 times again.",
        "\x1b[5;10H\x1b[1;31m*\x1b[0m plain text line that is of the usual length for a menu",
    };
    std::string s;
    for (std::size_t i = 0; s.size() < FileBytes; ++i) s += lines[i % 4] + "\r\n";
    s.resize(FileBytes);
    return s;
}

// Shows the file rounds times through the kit on this driver (1 FOSSIL,
// 2 UART); the best round in MB/s of file bytes. With counted, the last
// round is counted and dumped for callgrind.
double MeasureDriver(int driver, int rounds = Rounds, bool counted = false) {
    BbsTree tree(1);
    tree.config.ComBaud = 115200;
    tree.config.ComDriver = static_cast<std::uint8_t>(driver);
    tree.info.CaptureOn = 1;
    tree.WriteAll(1);
    tree.WriteFile(tree.door + "/BENCH.PCB", AnsiFile());
    bench::ViewedKit kit;
    if (!kit.Start(tree)) return 0;

    double best = 0;
    for (int round = 0; round < rounds; ++round) {
        const bool count = counted && round == rounds - 1;
        // No more prompt: a display file turns page pausing back on at its end.
        Session->PagePause = false;
        const auto start = bench::Clock::now();
        if (count) bench::CountStart();
        ShowDisplayFile(Str255(tree.door + "\\BENCH"));
        MachineLine(1)->Drain();
        CrtHostRefresh(true);
        if (count) bench::CountDump("display file");
        const double secs = bench::SecondsSince(start);
        if (secs > 0) best = std::max(best, FileBytes / secs / 1e6);
    }
    CloseCaptureFile(false);
    shutdown(kit.lineFd, SHUT_RDWR);
    kit.caller->Join();
    kit.view->reader.detach();  // the view stays open until the process ends
    return best;
}

const char* DriverName(int driver) { return driver == 1 ? "fossil" : "uart"; }

// Runs one driver in a child process (the kit's state is per process) and
// reads its figure back.
double MeasureInChild(int driver) {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double mbps = MeasureDriver(driver);
        [[maybe_unused]] ssize_t n = write(fds[1], &mbps, sizeof mbps);
        // The kit's session stays open; end without its exit hooks.
        _exit(0);
    }
    close(fds[1]);
    double mbps = 0;
    if (read(fds[0], &mbps, sizeof mbps) != sizeof mbps) mbps = 0;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return mbps;
}

// The counted run, under callgrind: the socket copy (dump 1), then the
// display file (dump 2).
int CountedRun(int driver) {
    const std::string file = AnsiFile();
    bench::CountStart();
    bench::SocketCopyMBps(file);
    bench::CountDump("socket copy");
    MeasureDriver(driver, CountedRounds, true);
    std::fflush(stdout);
    _exit(0);
}

// Where the dumps are kept for a closer look: beside this program.
std::string DumpBase(int driver) {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("./bench_display");
    dir = dir.substr(0, dir.find_last_of('/') + 1);
    return dir + "callgrind.display." + DriverName(driver) + ".out";
}

// The split by layer, per byte of the file.
void PrintSplit(const bench::Counts& counts) {
    for (const std::string& layer : counts.order)
        if (counts.layers.at(layer) >= FileBytes / 10)
            std::printf("    %-42s %8.1f Ir/B\n", layer.c_str(),
                        static_cast<double>(counts.layers.at(layer)) / FileBytes);
}

// Counts one driver under callgrind and reports instructions per byte, then
// the split by layer.
bool ReportCounts(int driver) {
    bench::Figure f{.name = std::string("display file, ") + DriverName(driver),
                    .unit = "Ir/B",
                    .reference = "socket copy",
                    .goal = bench::AtMost,
                    .limit = driver == 1 ? BudgetFossilPerByte : BudgetUartPerByte};
    // Not counted is not met; no figure of 0 may pass for one.
    auto notCounted = [&f](const std::string& why) {
        std::printf("%-30s not counted: %s  FAIL\n", f.name.c_str(), why.c_str());
        return false;
    };
    if (!bench::HaveValgrind()) return notCounted("valgrind not found (install it to count)");
    const std::string base = DumpBase(driver);
    const bool ran = bench::RunUnderCallgrind({"count", DriverName(driver)}, base);
    const bench::Counts copy = bench::ReadCallgrind(base + ".1");
    const bench::Counts shown = bench::ReadCallgrind(base + ".2");
    if (!ran || !copy.ok || !shown.ok) return notCounted("the run under callgrind failed, see " + base + ".log");
    f.value = static_cast<double>(shown.total) / FileBytes;
    f.referenceValue = static_cast<double>(copy.total) / FileBytes;
    const bool met = bench::Report(f);
    PrintSplit(shown);
    std::printf("    (by function: callgrind_annotate --inclusive=yes %s.2)\n", base.c_str());
    std::fflush(stdout);
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "count") == 0) return CountedRun(std::strcmp(argv[2], "fossil") == 0 ? 1 : 2);
    if (argc > 2 && std::strcmp(argv[1], "split") == 0) {
        const bench::Counts counts = bench::ReadCallgrind(argv[2]);
        std::printf("%s: %.1f Ir/B\n", argv[2], static_cast<double>(counts.total) / FileBytes);
        PrintSplit(counts);
        return counts.ok ? 0 : 1;
    }
    if (argc > 1) {
        const int driver = std::strcmp(argv[1], "fossil") == 0 ? 1 : 2;
        const double mbps = MeasureDriver(driver);
        std::printf("display file (%s): %.1f MB/s\n", DriverName(driver), mbps);
        std::fflush(stdout);
        _exit(mbps >= BudgetMBps ? 0 : 1);
    }
    const double copy = bench::SocketCopyMBps(AnsiFile());
    bool met = true;
    for (int driver : {1, 2}) {
        const double mbps = MeasureInChild(driver);
        const std::string name = std::string("display file, ") + DriverName(driver);
        met &= bench::Report({.name = name,
                              .value = mbps,
                              .unit = "MB/s",
                              .reference = "socket copy",
                              .referenceValue = copy,
                              .goal = bench::AtLeast,
                              .limit = BudgetMBps});
    }
    for (int driver : {1, 2}) met &= ReportCounts(driver);
    return met ? 0 : 1;
}

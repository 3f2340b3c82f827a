// Display-file throughput: a 1 MiB ANSI display file shown through
// ShowDisplayFile to a telnet caller on a socket, with the capture file on
// and the sysop's local view on (on a pseudo-terminal this program opens
// and reads, TAVERN_CONSOLE=/dev/pts/N, TERM=xterm),
// through the FOSSIL driver and through the UART driver, against copying
// the same bytes over a socket in the same run.
// Budget: at least 40 MB/s through the door with either driver.
//
// bench_display            both drivers, each in a process of its own
// bench_display fossil|uart one driver in this process (for profiling)
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_util.h"
#include "kit/comm/uart.h"
#include "kit/output/capture.h"
#include "kit/output/display.h"
#include "kit/session/globals.h"
#include "kit/session/startup.h"
#include "platform/crt/host.h"
#include "platform/line/line.h"
#include "platform/machine/machine.h"
#include "tests/support/bbs.h"

namespace {

constexpr std::size_t FileBytes = 1 << 20;
constexpr double BudgetMBps = 40.0;
constexpr int Rounds = 3;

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

// Shows the file Rounds times through the kit on this driver (1 FOSSIL,
// 2 UART); the best round in MB/s of file bytes.
double MeasureDriver(int driver) {
    BbsTree tree(1);
    tree.config.ComBaud = 115200;
    tree.config.ComDriver = static_cast<std::uint8_t>(driver);
    tree.info.CaptureOn = 1;
    tree.WriteAll(1);
    tree.WriteFile(tree.door + "/BENCH.PCB", AnsiFile());
    bench::ViewedKit kit;
    if (!kit.Start(tree)) return 0;

    double best = 0;
    for (int round = 0; round < Rounds; ++round) {
        // No more prompt: a display file turns page pausing back on at its end.
        Session->PagePause = false;
        const auto start = bench::Clock::now();
        ShowDisplayFile(Str255(tree.door + "\\BENCH"));
        MachineLine(1)->Drain();
        CrtHostRefresh(true);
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

}  // namespace

int main(int argc, char** argv) {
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
    return met ? 0 : 1;
}

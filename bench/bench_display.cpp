// Display-file throughput: a 1 MiB ANSI display file shown through
// ShowDisplayFile to a telnet caller on a socket, with the capture file on,
// against copying the same bytes over a socket in the same run.
// Budget: at least 20 MB/s through the door.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "kit/comm/uart.h"
#include "kit/output/capture.h"
#include "kit/output/display.h"
#include "kit/session/globals.h"
#include "kit/session/startup.h"
#include "platform/line/line.h"
#include "platform/machine/machine.h"
#include "tests/support/bbs.h"

namespace {

constexpr std::size_t FileBytes = 1 << 20;
constexpr double BudgetMBps = 20.0;

using Clock = std::chrono::steady_clock;

// Reads one end of a socket pair until it closes, counting the bytes.
struct Sink {
    int fd;
    std::atomic<std::size_t> bytes{0};
    std::thread reader;
    explicit Sink(int f) : fd(f) {
        reader = std::thread([this] {
            char buf[65536];
            for (;;) {
                ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0) break;
                bytes += static_cast<std::size_t>(n);
            }
        });
    }
    void Join() {
        reader.join();
        close(fd);
    }
};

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

double SocketCopyMBps(const std::string& bytes) {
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
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    close(sv[0]);
    return bytes.size() / secs / 1e6;
}

}  // namespace

int main() {
    BbsTree tree(1);
    tree.config.ComBaud = 115200;
    tree.config.ComDriver = 1;
    tree.info.CaptureOn = 1;
    tree.WriteAll(1);
    const std::string content = AnsiFile();
    tree.WriteFile(tree.door + "/BENCH.PCB", content);
    setenv("TAVERN", tree.home.c_str(), 1);

    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
        std::perror("socketpair");
        return 1;
    }
    MachineStartHeadless();
    LineSettings settings;
    settings.type = "nullmodem";
    settings.socketFd = sv[0];
    settings.telnet = true;
    std::string error;
    std::unique_ptr<HostLine> line = OpenHostLine(settings, error);
    if (!line) {
        std::fprintf(stderr, "line: %s\n", error.c_str());
        return 1;
    }
    MachineAttachLine(1, std::move(line));
    Sink caller(sv[1]);
    UartReset();
    char prog[] = "olm", node[] = "1";
    char* argv[] = {prog, node, nullptr};
    StartKit(2, argv);

    const std::size_t before = caller.bytes;
    const auto start = Clock::now();
    ShowDisplayFile(Str255(tree.door + "\\BENCH"));
    MachineLine(1)->Drain();
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    const std::size_t sent = caller.bytes - before;
    CloseCaptureFile(false);
    shutdown(sv[0], SHUT_RDWR);
    caller.Join();

    const double doorMBps = FileBytes / secs / 1e6;
    const double copyMBps = SocketCopyMBps(content);
    std::printf("display file: %.1f MB/s (%zu file bytes, %zu sent, capture %zu bytes)\n", doorMBps, FileBytes, sent,
                tree.ReadFile(tree.log + "/TAVCAP.1").size());
    std::printf("socket copy:  %.1f MB/s\n", copyMBps);
    std::printf("ratio door/copy: %.3f; budget %.0f MB/s: %s\n", doorMBps / copyMBps, BudgetMBps,
                doorMBps >= BudgetMBps ? "met" : "MISSED");
    std::fflush(stdout);
    // The kit's session stays open; end without its exit hooks.
    _exit(doorMBps >= BudgetMBps ? 0 : 1);
}

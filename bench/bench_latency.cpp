// Keystroke-to-echo latency over loopback TCP during line input: the real
// olm listening on 127.0.0.1 (TAVERN_COM1="nullmodem port:N telnet:0" and
// telnet:1, through the UART and through the FOSSIL driver), a caller that
// connects, waits for the node question and types keys there, timing each
// until its echo has arrived. The reference is a plain socket echo server
// on loopback in the same run, timed by the same caller.
// Budget: 99th percentile under 1 ms.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "tests/support/bbs.h"
#include "tests/support/process.h"

namespace {

constexpr int Keystrokes = 2000;
constexpr int WarmUp = 50;
constexpr double BudgetP99Ms = 1.0;

void NoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int Listener(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0) return -1;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// A port nobody listens on now, for the door to listen on.
int FreePort() {
    int port = 0;
    int fd = Listener(port);
    close(fd);
    return port;
}

int Connect(int port, double seconds) {
    const auto start = bench::Clock::now();
    while (bench::SecondsSince(start) < seconds) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            NoDelay(fd);
            return fd;
        }
        close(fd);
        usleep(10000);
    }
    return -1;
}

// Reads until the bytes read so far hold needle; false on time-out or end.
bool ReadUntil(int fd, std::string& got, const std::string& needle, double seconds) {
    const auto start = bench::Clock::now();
    char buf[4096];
    while (got.find(needle) == std::string::npos) {
        const double left = seconds - bench::SecondsSince(start);
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// Types keys one at a time and times each until its echo is in: a digit
// (echoed as itself) and a backspace (echoed as BS, space, BS) in turn, so
// that the door's line never fills up. Milliseconds per key.
std::vector<double> TimeKeys(int fd, bool alternate) {
    std::vector<double> ms;
    for (int i = 0; i < WarmUp + Keystrokes; ++i) {
        const bool digit = !alternate || i % 2 == 0;
        const char key = digit ? '1' : '\b';
        const std::string echo = digit ? "1" : "\b \b";
        std::string got;
        const auto start = bench::Clock::now();
        if (write(fd, &key, 1) != 1) break;
        if (!ReadUntil(fd, got, echo, 5)) break;
        if (i >= WarmUp) ms.push_back(bench::SecondsSince(start) * 1000);
    }
    return ms;
}

std::vector<double> EchoServerReference() {
    int port = 0;
    int listener = Listener(port);
    std::thread server([listener] {
        int fd = accept(listener, nullptr, nullptr);
        NoDelay(fd);
        char buf[256];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0 || write(fd, buf, static_cast<std::size_t>(n)) != n) break;
        }
        close(fd);
    });
    int fd = Connect(port, 5);
    std::vector<double> ms = TimeKeys(fd, false);
    close(fd);
    server.join();
    close(listener);
    return ms;
}

std::vector<double> DoorLatency(int driver, bool telnet) {
    BbsTree bbs(1);
    bench::WriteDoorTree(bbs, driver);
    const int port = FreePort();
    RunSetup setup = OlmSetup(bbs.home, bbs.door);
    setup.caller = false;
    setup.env["TAVERN_COM1"] = "nullmodem port:" + std::to_string(port) + (telnet ? " telnet:1" : " telnet:0");
    Process door(setup);
    int fd = Connect(port, 10);
    std::string got;
    if (fd < 0 || !ReadUntil(fd, got, "ASK ", 10)) {
        std::fprintf(stderr, "the door did not reach its node question:\n%s\n", door.err.c_str());
        if (fd >= 0) close(fd);
        return {};
    }
    std::vector<double> ms = TimeKeys(fd, true);
    close(fd);
    door.Wait(10);
    return ms;
}

}  // namespace

int main() {
    const std::vector<double> reference = EchoServerReference();
    const double refMedian = bench::Percentile(reference, 0.5), refP99 = bench::Percentile(reference, 0.99);
    bool met = true;
    struct Case {
        const char* name;
        int driver;
        bool telnet;
    };
    const Case cases[] = {
        {"echo latency, uart telnet:0", 2, false},
        {"echo latency, uart telnet:1", 2, true},
        {"echo latency, fossil telnet:0", 1, false},
        {"echo latency, fossil telnet:1", 1, true},
    };
    for (const Case& c : cases) {
        const std::vector<double> ms = DoorLatency(c.driver, c.telnet);
        if (ms.size() < static_cast<std::size_t>(Keystrokes)) {
            std::printf("%s: only %zu of %d echoes came back\n", c.name, ms.size(), Keystrokes);
            met = false;
            continue;
        }
        const double median = bench::Percentile(ms, 0.5), p99 = bench::Percentile(ms, 0.99);
        met &= bench::Report(
            {.name = std::string(c.name) + " p99",
             .value = p99 * 1000,
             .unit = "us",
             .reference = "C echo server",
             .referenceValue = refP99 * 1000,
             .goal = bench::AtMost,
             .limit = BudgetP99Ms * 1000,
             .note = bench::Format("median %.0f us, echo server %.0f us", median * 1000, refMedian * 1000)});
    }
    return met ? 0 : 1;
}

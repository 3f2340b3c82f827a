/*
 * A test's client on the loopback interface: it connects to a program that may still be starting,
 * sends bytes and gathers the replies in received. Read is the one place that fills received and
 * sets ended, and both waiting methods loop over it. After a failed connect or a Close, fd_ is -1
 * and sending and reading do nothing.
 */
#include "tests/support/tcp_caller.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

}  // namespace

// Port 0 makes the system choose, and getsockname reads the choice back. The socket is closed
// before the return, so that the program under test can bind the number.
int FreeTcpPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

TcpCaller::TcpCaller(int port, double seconds) {
    const double end = Now() + seconds;
    while (fd_ < 0) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(port);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            fd_ = fd;
            break;
        }
        // Each try takes a fresh socket, since one whose connect failed cannot be relied on for
        // another.
        close(fd);
        if (Now() >= end) break;
        usleep(20000);
    }
}

TcpCaller::~TcpCaller() { Close(); }

void TcpCaller::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void TcpCaller::Send(std::string_view bytes) {
    std::size_t off = 0;
    while (fd_ >= 0 && off < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        off += static_cast<std::size_t>(n);
    }
}

void TcpCaller::Read(double seconds) {
    const double end = Now() + seconds;
    while (fd_ >= 0 && !ended) {
        int ms = static_cast<int>((end - Now()) * 1000);
        // A negative time-out would make poll wait for ever.
        if (ms < 0) ms = 0;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) {
            if (Now() >= end) return;
            continue;
        }
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n > 0) {
            received.append(buf, static_cast<std::size_t>(n));
            // Returns on the first bytes, not at the deadline, so WaitFor can look for its needle
            // right away.
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        ended = true;  // end of file or reset
    }
}

bool TcpCaller::WaitFor(std::string_view needle, double seconds) {
    const double end = Now() + seconds;
    while (received.find(needle) == std::string::npos) {
        if (Now() >= end || ended || fd_ < 0) return received.find(needle) != std::string::npos;
        Read(end - Now());
    }
    return true;
}

// What arrives before the end is kept in received. Closing our own side does not count as an end.
bool TcpCaller::WaitForEnd(double seconds) {
    const double end = Now() + seconds;
    while (!ended && fd_ >= 0 && Now() < end) Read(end - Now());
    return ended;
}

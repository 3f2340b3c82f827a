/*
 * Opens one TCP listening socket on the first address the host resolves to that can be bound, then
 * takes waiting callers from it one at a time. Both kinds of descriptor are non-blocking and
 * closed on exec, and closing them is up to whoever called the function.
 */
#include "board/listener.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int Backlog = 16;

}  // namespace

int ListenForCallers(const std::string& host, int port, std::string& error) {
    // A host with a colon in it is taken as an IPv6 address and bracketed: ::1 with port 2323
    // reads [::1]:2323.
    const std::string where =
        (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) {
        error = "olm-board: cannot listen on " + where + ": " + gai_strerror(rc);
        return -1;
    }
    // err keeps the errno of the last address that failed, saved at once because close and
    // freeaddrinfo may change errno before the message is built.
    int kept = -1, err = 0;
    for (addrinfo* a = found; a && kept < 0; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            err = errno;
            continue;
        }
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, Backlog) == 0) {
            kept = fd;
        } else {
            err = errno;
            close(fd);
        }
    }
    freeaddrinfo(found);
    if (kept < 0) error = "olm-board: cannot listen on " + where + ": " + std::strerror(err);
    return kept;
}

int TakeCaller(int listener) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return -1;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

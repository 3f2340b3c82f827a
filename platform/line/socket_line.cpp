// A null-modem line over TCP: a port where one caller connects, a connected
// socket handed over by the BBS, or a connection out to a BBS. Carrier is
// the connection; dropping DTR shuts it down.
//
// A listening line works like a modem waiting for a call. A connection
// that comes in is held unanswered and rings. The door answers it the
// first time it talks to the line (its first output, or a carrier check
// after that), waiting for a call if none is there yet. Until then carrier
// reads on, so a door the sysop uses locally, which checks carrier but
// never sends, neither waits nor ends, and sees the ring.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/line/line_kinds.h"
#include "platform/line/stream_line.h"

namespace {

constexpr int kBacklog = 4;
constexpr int kConnectTimeoutMs = 10000;
constexpr long long kRingCheckMs = 5;
constexpr int kRefusalsPerPump = 16;
// What a caller hears who calls while the line is busy, before the close.
constexpr char kBusyText[] = "This line is busy. Please call again later.\r\n";

std::string Endpoint(const std::string& host, int port) {
    bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

int BoundPort(int fd) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6&>(a).sin6_port);
    return -1;
}

void NoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // fails harmlessly off TCP
}

// Resolves host:port for a stream socket (passive: to listen on) and opens
// a socket for each address in turn until `use` keeps one, setting err
// when it does not. The descriptor kept, or -1 with "cannot <what>
// <endpoint>: <reason>" in error (err starts as the reason when no
// address could be tried).
template <class Use>
int OpenSocket(const std::string& host, int port, bool passive, int err, const char* what, std::string& error,
               Use use) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = (passive ? AI_PASSIVE : 0) | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string failed = std::string("cannot ") + what + " " + Endpoint(host, port) + ": ";
    int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) {
        error = failed + gai_strerror(rc);
        return -1;
    }
    int kept = -1;
    for (addrinfo* a = found; a && kept < 0; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            err = errno;
            continue;
        }
        if (use(fd, *a, err)) kept = fd;
        else close(fd);
    }
    freeaddrinfo(found);
    if (kept < 0) error = failed + std::strerror(err);
    return kept;
}

class SocketLine final : public StreamLine {
public:
    explicit SocketLine(const LineSettings& settings) : StreamLine(settings) { HasNoModem(); }
    ~SocketLine() override;

    bool Listen(const std::string& host, int port, std::string& error);
    bool Inherit(int fd, std::string& error);
    bool ConnectOut(const std::string& host, int port, std::string& error);

    bool Carrier() override;
    bool Ring() override;
    // The "modem" is always ready; only the caller comes and goes.
    bool Cts() override { return true; }
    bool Dsr() override { return true; }
    // A connected caller (the usual case) answers without the ring and
    // carrier rules of a line still waiting for one.
    std::uint8_t ModemInputs() override {
        if (Connected()) return LineInput::Cts | LineInput::Dsr | LineInput::Carrier;
        std::uint8_t v = LineInput::Cts | LineInput::Dsr;
        if (Ring()) v |= LineInput::Ring;
        if (Carrier()) v |= LineInput::Carrier;
        return v;
    }
    void SetDtr(bool on) override;
    void SetRts(bool) override {}
    void Configure(unsigned long, int, char, int) override {}
    int ExtraPollFd() const override;

protected:
    bool Ready() override;
    bool Answer() override;
    void AfterPump() override;

private:
    bool Connected() const { return In().fd >= 0 && !Lost(); }
    bool Idle() const { return listener_ >= 0 && In().fd < 0 && !Lost(); }
    bool WaitForCaller();
    void TakeCaller(int fd);
    void RefuseCallers();
    void WatchRinging();

    int listener_ = -1;
    int ringing_ = -1;  // a connection held unanswered
    std::string where_;
    bool dtr_ = true;
    long long ringCheckedMs_ = -1;
};

SocketLine::~SocketLine() {
    if (Connected()) Drain();
    if (In().fd >= 0) close(In().fd);
    if (ringing_ >= 0) close(ringing_);
    if (listener_ >= 0) close(listener_);
}

bool SocketLine::Listen(const std::string& host, int port, std::string& error) {
    listener_ = OpenSocket(host, port, true, 0, "listen on", error, [](int fd, const addrinfo& a, int& err) {
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, a.ai_addr, a.ai_addrlen) == 0 && listen(fd, kBacklog) == 0) return true;
        err = errno;
        return false;
    });
    if (listener_ < 0) return false;
    where_ = Endpoint(host, BoundPort(listener_));
    return true;
}

bool SocketLine::Inherit(int fd, std::string& error) {
    std::string name = "socket:" + std::to_string(fd);
    int type = 0;
    socklen_t len = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0) {
        error = name + (errno == EBADF ? " is not an open descriptor" : " is not a socket");
        return false;
    }
    if (type != SOCK_STREAM) {
        error = name + " is not a stream socket";
        return false;
    }
    sockaddr_storage peer{};
    len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) {
        error = name + " is not connected";
        return false;
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    TakeCaller(fd);
    return true;
}

bool SocketLine::ConnectOut(const std::string& host, int port, std::string& error) {
    int connected =
        OpenSocket(host, port, false, ECONNREFUSED, "connect to", error, [](int fd, const addrinfo& a, int& err) {
            if (connect(fd, a.ai_addr, a.ai_addrlen) != 0 && errno != EINPROGRESS) {
                err = errno;
                return false;
            }
            int soerr = ETIMEDOUT;
            if (LinePoll(fd, POLLOUT, kConnectTimeoutMs)) {
                socklen_t len = sizeof soerr;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len);
            }
            if (soerr == 0) return true;
            err = soerr;
            return false;
        });
    if (connected < 0) return false;
    NoDelay(connected);
    TakeCaller(connected);
    return true;
}

// Every telnet caller gets the offer, also one a BBS hands over after its
// own negotiation: a repeated request for a state already in force costs
// nothing (RFC 1143), and a telnet left in line mode would echo every key
// twice and hold it until Enter.
void SocketLine::TakeCaller(int fd) {
    TakeIo(LineIo{fd, true}, LineIo{fd, true});
    OfferTelnet();
}

bool SocketLine::WaitForCaller() {
    WatchRinging();
    if (ringing_ >= 0) {
        int fd = ringing_;
        ringing_ = -1;
        TakeCaller(fd);
        return true;
    }
    if (!LinePoll(listener_, POLLIN, 0)) LineNotice("Waiting for a caller on " + where_);
    for (;;) {
        int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            NoDelay(fd);
            TakeCaller(fd);
            return true;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
            LineNotice(std::string("Cannot take a caller on ") + where_ + ": " + std::strerror(errno));
            break;
        }
        bool aborted = false;
        if (!LinePoll(listener_, POLLIN, -1, &aborted)) break;
    }
    LoseCarrier();
    return false;
}

// Holds the first connection that comes in while the line has no caller,
// and lets it go when that caller gives up.
void SocketLine::WatchRinging() {
    if (ringing_ < 0) {
        ringing_ = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (ringing_ >= 0) NoDelay(ringing_);
        return;
    }
    char b;
    long r = recv(ringing_, &b, 1, MSG_PEEK | MSG_DONTWAIT);
    if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        close(ringing_);
        ringing_ = -1;
    }
}

// A further caller while the line is busy is taken, told so in one line
// and closed at once. What that caller sent first is read away, since a
// close with unread bytes resets the connection and can lose the line.
void SocketLine::RefuseCallers() {
    for (int i = 0; i < kRefusalsPerPump; ++i) {
        int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        char unread[256];
        for (int k = 0; k < 4 && recv(fd, unread, sizeof unread, MSG_DONTWAIT) > 0; ++k) {}
        send(fd, kBusyText, sizeof kBusyText - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        shutdown(fd, SHUT_WR);
        close(fd);
    }
}

bool SocketLine::Ready() {
    if (In().fd >= 0) return !Lost();
    // Output waiting on a line nobody has called yet waits for the caller.
    return Idle() && PendingOutput() && WaitForCaller();
}

bool SocketLine::Answer() {
    if (In().fd >= 0) return !Lost();
    return Idle() && WaitForCaller();
}

void SocketLine::AfterPump() {
    if (listener_ < 0) return;
    if (Idle()) WatchRinging();
    RefuseCallers();
}

bool SocketLine::Carrier() {
    if (Idle() && EverSent()) WaitForCaller();
    return Connected() || Idle();
}

bool SocketLine::Ring() {
    if (!Idle()) return false;
    // The modem status is read in bursts; look at the socket every few ms.
    long long now = LineNowMs();
    if (ringCheckedMs_ < 0 || now - ringCheckedMs_ >= kRingCheckMs) {
        ringCheckedMs_ = now;
        WatchRinging();
    }
    return ringing_ >= 0;
}

void SocketLine::SetDtr(bool on) {
    if (dtr_ && !on) {
        // What the door sent before hanging up still reaches the caller; the
        // socket is shut down, not just closed, since the BBS may hold a copy.
        if (Connected()) {
            Drain();
            shutdown(In().fd, SHUT_RDWR);
        }
        if (ringing_ >= 0) {
            close(ringing_);
            ringing_ = -1;
        }
        LoseCarrier();
    }
    dtr_ = on;
}

// Every connection that comes in is taken at the next pump (held, answered
// or refused), so the listener never stays readable and cannot spin a wait.
int SocketLine::ExtraPollFd() const { return listener_; }

}  // namespace

std::unique_ptr<HostLine> OpenSocketLine(const LineSettings& settings, std::string& error) {
    auto line = std::make_unique<SocketLine>(settings);
    bool ok = false;
    if (settings.socketFd >= 0) ok = line->Inherit(settings.socketFd, error);
    else if (!settings.serverHost.empty()) ok = line->ConnectOut(settings.serverHost, settings.listenPort, error);
    else ok = line->Listen(settings.bindAddress, settings.listenPort, error);
    if (!ok) return nullptr;
    return line;
}

// The caller on standard input and output: a BBS running the door on a
// pseudo-terminal, or inetd/socat. End of file on input is carrier loss.
// Both descriptors are switched to non-blocking I/O (a terminal also to raw
// input) and given back as they were when the line closes or the program
// exits.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/line/line_kinds.h"
#include "platform/line/stream_line.h"

namespace {

struct SavedFd {
    int fd = -1;
    int flags = -1;
    bool haveTermios = false;
    termios tio{};
};

// What the descriptors were before the line took them, for the exit handler.
SavedFd g_saved[2];
bool g_exitHandler = false;

void RestoreFd(SavedFd& s) {
    if (s.fd < 0) return;
    if (s.haveTermios) tcsetattr(s.fd, TCSANOW, &s.tio);
    if (s.flags >= 0) fcntl(s.fd, F_SETFL, s.flags);
    s = SavedFd{};
}

// Output first: when both are one terminal, its saved flags were read after
// input had already been switched.
void RestoreStdio() {
    RestoreFd(g_saved[1]);
    RestoreFd(g_saved[0]);
}

bool IsSocket(int fd) {
    int type = 0;
    socklen_t len = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0;
}

// Sockets use per-call flags; anything else is made non-blocking here.
LineIo TakeFd(int fd, SavedFd& saved, bool rawInput) {
    LineIo io{fd, IsSocket(fd)};
    if (io.socket) return io;
    saved.fd = fd;
    saved.flags = fcntl(fd, F_GETFL);
    if (saved.flags >= 0) fcntl(fd, F_SETFL, saved.flags | O_NONBLOCK);
    if (rawInput && isatty(fd) && tcgetattr(fd, &saved.tio) == 0) {
        saved.haveTermios = true;
        termios raw = saved.tio;
        cfmakeraw(&raw);
        raw.c_oflag = saved.tio.c_oflag;  // output processing is the BBS's business
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &raw);
    }
    return io;
}

class StdioLine final : public StreamLine {
public:
    explicit StdioLine(const LineSettings& settings) : StreamLine(settings) {
        HasNoModem();
        if (!g_exitHandler) {
            g_exitHandler = true;
            std::atexit(RestoreStdio);
        }
        // A reader that goes away must end the session, not the process.
        struct sigaction old {};
        if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
        const LineIo in = TakeFd(STDIN_FILENO, g_saved[0], true);
        const LineIo out = TakeFd(STDOUT_FILENO, g_saved[1], false);
        TakeIo(in, out);
        OfferTelnet();
    }
    ~StdioLine() override {
        if (!Lost()) Drain();
        RestoreStdio();
    }

    bool Carrier() override { return !Lost(); }
    bool Ring() override { return false; }
    bool Cts() override { return true; }
    bool Dsr() override { return true; }
    std::uint8_t ModemInputs() override { return LineInput::Cts | LineInput::Dsr | (Lost() ? 0 : LineInput::Carrier); }
    void SetDtr(bool on) override {
        if (dtr_ && !on) {
            if (!Lost()) Drain();
            // A socket can be hung up; a terminal or pipe just counts as gone.
            if (In().socket) shutdown(In().fd, SHUT_RDWR);
            if (Out().socket) shutdown(Out().fd, SHUT_RDWR);
            LoseCarrier();
        }
        dtr_ = on;
    }
    void SetRts(bool) override {}
    void Configure(unsigned long, int, char, int) override {}

private:
    bool dtr_ = true;
};

}  // namespace

std::unique_ptr<HostLine> OpenStdioLine(const LineSettings& settings, std::string& error) {
    if (fcntl(STDIN_FILENO, F_GETFD) < 0 || fcntl(STDOUT_FILENO, F_GETFD) < 0) {
        error = "stdio: standard input or output is closed";
        return nullptr;
    }
    return std::make_unique<StdioLine>(settings);
}

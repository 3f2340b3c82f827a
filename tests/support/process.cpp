/*
 * Starts a program as a child with its descriptors and environment arranged for a test, then plays
 * the people at both ends of it. The constructor forks and wires up the caller's socketpair, the
 * error pipe and the optional pseudo-terminal; from then on Pump alone reads them, into caller,
 * err and term. The waiting methods loop over Pump or Drain until a text turns up, the child ends
 * or a deadline passes. A descriptor becomes -1 once it is closed, and done_ marks the child as
 * reaped, after which pid_ is no longer signalled.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

std::string BinaryPath(const char* name) { return std::string(OLM_BINARY_DIR) + "/" + name; }

RunSetup OlmSetup(const std::string& home, const std::string& cwd, std::vector<std::string> args) {
    RunSetup s;
    s.binary = BinaryPath("olm");
    s.args = std::move(args);
    s.cwd = cwd;
    s.env["TAVERN"] = home;
    s.env["TAVERN_CONSOLE"] = "none";
    s.env["TAVERN_CLOCK"] = "2026-12-22 10:00:00";
    return s;
}

static double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Process::Process(const RunSetup& setup) {
    int sv[2] = {-1, -1};
    const bool caller = setup.caller || setup.stdioCaller;
    if (caller && socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) throw std::runtime_error("socketpair");
    int errPipe[2];
    if (pipe(errPipe) != 0) throw std::runtime_error("pipe");

    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        std::string key = kv.substr(0, kv.find('='));
        // Only these variables pass from the test's own environment, so a TAVERN or TERM set in
        // the shell does not reach the program, while sanitizer options do.
        if (key == "PATH" || key == "HOME" || key == "LANG" || key == "LC_ALL" || key.rfind("ASAN", 0) == 0 ||
            key.rfind("UBSAN", 0) == 0 || key.rfind("LSAN", 0) == 0)
            envs.push_back(kv);
    }
    std::map<std::string, std::string> extra = setup.env;
    if (caller && !extra.count("TAVERN_COM1"))
        extra["TAVERN_COM1"] = setup.stdioCaller ? "stdio" : "nullmodem socket:3 telnet:0";
    if (setup.pty) {
        if (!extra.count("TERM")) extra["TERM"] = "xterm";
        if (!extra.count("TAVERN_CONSOLE") || extra["TAVERN_CONSOLE"] == "none") extra["TAVERN_CONSOLE"] = "tty";
        if (!extra.count("LANG")) extra["LANG"] = "C.UTF-8";
    }
    // An entry with an empty value is left out. The defaults above look only at whether the key is
    // there, so TERM set to "" gives a program without TERM even on a pseudo-terminal.
    for (const auto& [k, v] : extra)
        if (!v.empty()) envs.push_back(k + "=" + v);

    std::vector<char*> argv;
    std::string bin = setup.binary.empty() ? BinaryPath("olm") : setup.binary;
    argv.push_back(const_cast<char*>(bin.c_str()));
    for (const auto& a : setup.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // Taken only once envs is complete: a later push_back could move the strings and leave these
    // pointers dangling.
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    if (setup.pty) {
        struct winsize ws {};
        ws.ws_row = static_cast<unsigned short>(setup.ptyRows);
        ws.ws_col = static_cast<unsigned short>(setup.ptyCols);
        pid_ = forkpty(&ptyFd_, nullptr, nullptr, &ws);
    } else {
        pid_ = fork();
    }
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        // Comes after forkpty, which has put the terminal on descriptors 0 to 2, so errors go to
        // the pipe and do not mix with the output in term.
        dup2(errPipe[1], 2);
        if (setup.caller && !setup.stdioCaller) dup2(sv[1], 3);
        if (setup.inheritFd >= 0) dup2(setup.inheritFd, 4);
        if (!setup.pty && !setup.stdioCaller) {
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
        }
        if (setup.stdioCaller) {
            dup2(sv[1], 0);
            dup2(sv[1], 1);
        }
        // Descriptor 3 is the caller's line only when there is one; without
        // it, whatever the test had there (its end of the error pipe, say)
        // must not stay open in the program.
        if (!setup.caller || setup.stdioCaller) close(3);
        // Closes the child's copies of the test's descriptors. If the program kept a copy of the
        // test's end of the socketpair, it would not see the caller hang up.
        for (int fd = setup.inheritFd >= 0 ? 5 : 4; fd < 256; ++fd) close(fd);
        if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0) _exit(127);
        if (!setup.pendingSignals.empty()) {
            // Blocked and raised: they reach the program the moment it
            // unblocks them, as if sent in its first instant.
            sigset_t set;
            sigemptyset(&set);
            for (int sig : setup.pendingSignals) sigaddset(&set, sig);
            sigprocmask(SIG_BLOCK, &set, nullptr);
            // The mask and the pending signals both survive execve, which is what carries them
            // into the program.
            for (int sig : setup.pendingSignals) raise(sig);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // With this write end still open in the test, the pipe would not report its end after the
    // program exits.
    close(errPipe[1]);
    errFd_ = errPipe[0];
    if (caller) {
        if (setup.holdLine) heldFd_ = sv[1];
        else close(sv[1]);
        callerFd_ = sv[0];
    }
    for (int fd : {errFd_, callerFd_, ptyFd_})
        if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

Process::~Process() {
    // Once the child has been reaped, its number may belong to another process and must not be
    // killed.
    if (!done_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    for (int fd : {errFd_, callerFd_, ptyFd_, heldFd_})
        if (fd >= 0) close(fd);
}

// Gives up after five seconds or when the line closes, dropping the rest without a report. When
// the socket takes nothing, Pump reads the program's output, which frees a program that is itself
// stuck writing to the caller.
void Process::Send(std::string_view bytes) {
    std::size_t off = 0;
    double end = Now() + 5;
    while (off < bytes.size() && callerFd_ >= 0 && Now() < end) {
        ssize_t n = ::send(callerFd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n > 0) off += static_cast<std::size_t>(n);
        else Pump(0.01);
    }
}

void Process::CloseCaller() {
    if (callerFd_ >= 0) {
        shutdown(callerFd_, SHUT_RDWR);
        close(callerFd_);
        callerFd_ = -1;
    }
}

bool Process::CallerConnected() {
    Drain(0.05);
    return callerFd_ >= 0;
}

void Process::TypeLocal(std::string_view bytes) {
    if (ptyFd_ >= 0 && !bytes.empty()) {
        ssize_t n = ::write(ptyFd_, bytes.data(), bytes.size());
        (void)n;
    }
}

void Process::Signal(int sig) {
    if (pid_ > 0 && !done_) kill(pid_, sig);
}

// Waits at most the given time for the first descriptor that is ready, then does one read on each
// ready one, so it may return long before the time is up. Callers loop for more.
void Process::Pump(double seconds) {
    struct pollfd p[3];
    int n = 0;
    for (int fd : {callerFd_, errFd_, ptyFd_})
        if (fd >= 0) p[n++] = {fd, POLLIN, 0};
    int ms = static_cast<int>(seconds * 1000);
    if (n == 0) {
        // Everything is closed: wait out the time rather than spin.
        if (ms > 0) poll(nullptr, 0, ms);
        return;
    }
    if (poll(p, static_cast<nfds_t>(n), ms) <= 0) return;
    char buf[65536];
    for (int i = 0; i < n; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t r = ::read(p[i].fd, buf, sizeof buf);
        if (r <= 0) {
            // A zero read is the end; on Linux a pseudo-terminal whose program side is closed
            // gives EIO instead. EAGAIN and EINTR leave the descriptor open for the next round.
            if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                if (p[i].fd == errFd_) {
                    close(errFd_);
                    errFd_ = -1;
                } else if (p[i].fd == ptyFd_) {
                    close(ptyFd_);
                    ptyFd_ = -1;
                } else if (p[i].fd == callerFd_) {
                    close(callerFd_);
                    callerFd_ = -1;
                }
            }
            continue;
        }
        if (p[i].fd == callerFd_) caller.append(buf, static_cast<std::size_t>(r));
        else if (p[i].fd == errFd_) err.append(buf, static_cast<std::size_t>(r));
        else term.append(buf, static_cast<std::size_t>(r));
    }
}

void Process::Drain(double seconds) {
    double end = Now() + seconds;
    do Pump(0.01);
    while (Now() < end);
}

// buf is one of p's own strings and grows as pump reads. It is searched from its start each time,
// so text that came before the call is found at once.
static bool WaitIn(Process& p, const std::string& buf, std::string_view needle, double seconds,
                   void (Process::*pump)(double)) {
    double end = Now() + seconds;
    while (buf.find(needle) == std::string::npos) {
        if (Now() >= end) return false;
        (p.*pump)(0.02);
    }
    return true;
}

bool Process::WaitFor(std::string_view needle, double seconds) {
    // After a hang-up the caller's bytes are still the ones searched, unless caller is empty.
    return WaitIn(*this, callerFd_ >= 0 || !caller.empty() ? caller : term, needle, seconds, &Process::Drain);
}
bool Process::WaitForStderr(std::string_view needle, double seconds) {
    return WaitIn(*this, err, needle, seconds, &Process::Drain);
}
bool Process::WaitForPty(std::string_view needle, double seconds) {
    return WaitIn(*this, term, needle, seconds, &Process::Drain);
}

std::string WithoutCsi(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            // Steps past ESC and '[' first, as '[' itself lies in the range of final bytes. In ESC
            // [ 1 m the scan stops at m and the loop's ++i passes it; a sequence cut off at the
            // end is dropped.
            i += 2;
            while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
            continue;
        }
        out += bytes[i];
    }
    return out;
}

bool Process::WaitForText(std::string_view needle, double seconds) {
    double end = Now() + seconds;
    while (WithoutCsi(caller).find(needle) == std::string::npos) {
        if (Now() >= end) return false;
        Drain(0.02);
    }
    return true;
}

int Process::Wait(double seconds) {
    double end = Now() + seconds;
    while (!done_) {
        pid_t r = waitpid(pid_, &status_, WNOHANG);
        if (r == pid_) {
            done_ = true;
            break;
        }
        if (Now() >= end) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            done_ = true;
            Drain(0.05);
            return -1;
        }
        // Reading while waiting keeps the program from blocking on a full pipe or socket and so
        // never ending.
        Pump(0.02);
    }
    // The ended program's pipes reach their end at once; what was still in
    // them is read up to there.
    double drainEnd = Now() + 0.05;
    while ((callerFd_ >= 0 || errFd_ >= 0 || ptyFd_ >= 0) && Now() < drainEnd) Pump(0.01);
    // An exit with code 3 gives 3, an end by SIGTERM (15) gives 143.
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return -1;
}

// The platform wait: lines pumped, the host view served, interrupts
// delivered, and a sleep in poll() until a line, the keyboard or a signal
// wakes it. SIGHUP/SIGTERM and SIGUSR1 reach the wait through a self-pipe.
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <vector>

#include "platform/crt/host.h"
#include "platform/dos/dos.h"
#include "platform/hw/pcmachine.h"
#include "platform/line/line.h"
#include "platform/machine/early_signals.h"
#include "platform/machine/machine.h"

namespace {

// Host milliseconds of sleep from which a wait counts as idle.
constexpr int IdleTrimMs = 1000;

volatile std::sig_atomic_t EndSignalled = 0;
volatile std::sig_atomic_t DumpSignalled = 0;
int WakeRead = -1, WakeWrite = -1;
bool HostConsole = false;
// A descriptor that reported hang-up or error: polling it again would
// return at once for ever, so it sits out until its line changes it.
std::array<int, ComPortCount> HungFd = [] {
    std::array<int, ComPortCount> a{};
    a.fill(-1);
    return a;
}();
int HungConsoleFd = -1;

void Wake() {
    int saved = errno;
    char b = 1;
    [[maybe_unused]] ssize_t n = write(WakeWrite, &b, 1);
    errno = saved;
}

void OnEndSignal(int) {
    EndSignalled = 1;
    Wake();
}

void OnDumpSignal(int) {
    DumpSignalled = 1;
    Wake();
}

bool MakeWakePipe() {
    if (WakeRead >= 0) return true;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    WakeRead = fds[0];
    WakeWrite = fds[1];
    return true;
}

// Without SA_RESTART: a system call the signal interrupts returns EINTR, so
// a call that could wait long ends and its loop sees the end request.
void Catch(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(sig, &sa, nullptr);
}

// Set once the process caught its signals at its very start: what arrived
// since then is kept for the session.
bool CaughtAtStart = false;

void DrainWakePipe() {
    char buf[64];
    while (read(WakeRead, buf, sizeof buf) > 0) {}
}

// What a pass of the key wait can see of the lines: the bytes waiting, the
// lines still polled (one that stops being polled has lost its caller) and
// the ring. A pump that changes any of them is news, even though no poll
// will report it again: the wait then returns instead of sleeping.
struct LinesLook {
    std::size_t input = 0;
    unsigned polled = 0, ringing = 0;  // one bit per COM port

    static LinesLook Take() {
        LinesLook look;
        Machine* m = BoundMachine();
        if (m == nullptr) return look;
        for (int com = 1; com <= ComPortCount; ++com) {
            HostLine* line = m->Line(com);
            if (line == nullptr) continue;
            look.input += line->InputCount();
            if (line->PollEvents() != 0) look.polled |= 1u << com;
            if (line->Ring()) look.ringing |= 1u << com;
        }
        return look;
    }
    bool NewsSince(const LinesLook& before) const {
        return input > before.input || (before.polled & ~polled) != 0 || ringing != before.ringing;
    }
};

// The shortest time a line may go without a look at its modem signals.
int SignalWatchMs(int timeout) {
    Machine* m = BoundMachine();
    if (m == nullptr) return timeout;
    for (int com = 1; com <= ComPortCount; ++com) {
        HostLine* line = m->Line(com);
        int ms = line ? line->SignalWatchMs() : -1;
        if (ms >= 0 && (timeout < 0 || ms < timeout)) timeout = ms;
    }
    return timeout;
}

int DeliverDue() {
    Machine* m = BoundMachine();
    return m == nullptr ? 0 : m->DeliverInterrupts();
}

bool HandleDump() {
    if (!DumpSignalled) return false;
    DumpSignalled = 0;
    if (HostConsole) CrtWriteDump();
    return true;
}

// What has happened since the caller last looked: new bytes from a line,
// interrupts taken, a dump written.
bool Pass() {
    LinesLook before = LinesLook::Take();
    PlatformPumpLines();
    bool activity = LinesLook::Take().NewsSince(before);
    if (DeliverDue() > 0) activity = true;
    if (HandleDump()) activity = true;
    if (HostConsole) CrtHostRefresh(false);
    return activity;
}

struct PollSet {
    std::vector<pollfd> fds;
    std::vector<int> lineOf;  // COM number of each entry, 0 for the others
    int consoleIndex = -1;

    void Add(int fd, short events, int com) {
        fds.push_back({fd, events, 0});
        lineOf.push_back(com);
    }
};

PollSet BuildPollSet() {
    PollSet set;
    set.Add(WakeRead, POLLIN, 0);
    if (Machine* m = BoundMachine()) {
        for (int com = 1; com <= ComPortCount; ++com) {
            HostLine* line = m->Line(com);
            if (line == nullptr) continue;
            int fd = line->PollFd();
            if (fd != HungFd[com - 1]) HungFd[com - 1] = -1;
            if (fd >= 0 && line->PollEvents() != 0 && fd != HungFd[com - 1]) set.Add(fd, line->PollEvents(), com);
            if (line->ExtraPollFd() >= 0) set.Add(line->ExtraPollFd(), POLLIN, 0);
        }
    }
    if (HostConsole) {
        int fd = CrtInputFd();
        if (fd != HungConsoleFd) HungConsoleFd = -1;
        if (fd >= 0 && fd != HungConsoleFd) {
            set.consoleIndex = static_cast<int>(set.fds.size());
            set.Add(fd, POLLIN, 0);
        }
    }
    return set;
}

// Sleeps in poll() for at most timeoutMs; true when the console has input.
bool Sleep(int timeoutMs) {
    PollSet set = BuildPollSet();
    // A long sleep is a door waiting for its caller: the heap memory that
    // start-up and the last screen freed goes back to the system first, so
    // an idle node holds only what it still uses.
    if (timeoutMs < 0 || timeoutMs >= IdleTrimMs) malloc_trim(0);
    int n = poll(set.fds.data(), set.fds.size(), timeoutMs);
    // A signal that interrupted poll() has left its byte in the pipe too.
    if (n < 0 || (set.fds[0].revents & POLLIN)) DrainWakePipe();
    if (n <= 0) return false;
    constexpr short Broken = POLLHUP | POLLERR | POLLNVAL;
    for (std::size_t i = 1; i < set.fds.size(); ++i) {
        if (!(set.fds[i].revents & Broken)) continue;
        if (set.lineOf[i] != 0) HungFd[set.lineOf[i] - 1] = set.fds[i].fd;
        if (static_cast<int>(i) == set.consoleIndex) HungConsoleFd = set.fds[i].fd;
    }
    return set.consoleIndex >= 0 && set.fds[set.consoleIndex].revents != 0;
}

int HostTimeout(int clockMs) {
    if (clockMs <= 0) return 0;
    double ms = std::ceil(DosHostMs(clockMs));
    if (!(ms > 0)) return 0;
    return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

void WaitHost(int hostMs) {
    bool activity = Pass();
    int timeout = activity ? 0 : SignalWatchMs(hostMs);
    int keyTimeout = HostConsole ? CrtInputTimeoutMs() : -1;
    if (keyTimeout >= 0 && keyTimeout < timeout) timeout = keyTimeout;
    bool keys = Sleep(timeout);
    if (HostConsole && (keys || keyTimeout >= 0)) CrtHostInput();
    Pass();
}

}  // namespace

namespace {

void InstallHandlers() {
    if (MakeWakePipe()) {
        Catch(SIGHUP, OnEndSignal);
        Catch(SIGTERM, OnEndSignal);
        Catch(SIGUSR1, OnDumpSignal);
    }
    std::signal(SIGPIPE, SIG_IGN);
    // A write past the file-size limit then fails with EFBIG, which the
    // DOS layer reports as a disk write error, instead of killing the run.
    std::signal(SIGXFSZ, SIG_IGN);
    // A BBS may start its doors with these blocked; they are the door's
    // way to hear that it is to end.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

void PlatformCatchSignals() {
    InstallHandlers();
    CaughtAtStart = true;
    // What came before the C library was set up, handled as if it came now.
    const int early = PlatformEarlySignals();
    for (int sig : {SIGHUP, SIGTERM, SIGUSR1})
        if (early & (1 << sig)) raise(sig);
}

void PlatformWaitSetup(bool hostConsole) {
    HostConsole = hostConsole;
    if (!CaughtAtStart) {
        EndSignalled = 0;
        DumpSignalled = 0;
        InstallHandlers();
        DrainWakePipe();
    }
    HungFd.fill(-1);
    HungConsoleFd = -1;
    if (Machine* m = BoundMachine()) {
        m->waitHook = WaitHost;
        m->endRequested = PlatformEndRequested;
    }
}

void PlatformWait(int clockMs) { WaitHost(HostTimeout(clockMs)); }

bool PlatformEndRequested() { return EndSignalled != 0; }

bool PlatformLineWaitAbort() {
    HandleDump();
    return PlatformEndRequested();
}

void PlatformPumpLines() {
    Machine* m = BoundMachine();
    if (m == nullptr) return;
    for (int com = 1; com <= ComPortCount; ++com)
        if (HostLine* line = m->Line(com)) line->Pump();
}

void PlatformDrainLines() {
    Machine* m = BoundMachine();
    if (m == nullptr) return;
    for (int com = 1; com <= ComPortCount; ++com)
        if (HostLine* line = m->Line(com)) line->Drain();
}

/*
 * Runs the board on one thread: Open makes the listening socket, the folder watch and a signal
 * descriptor, and Run polls them together with the callers' connections. Signals arrive as
 * readable data, so doors are reaped and the closing flag is set between other work, not inside a
 * handler. Open must succeed before Run, which polls what Open made. Callers borrow their nodes
 * from the node table and stay in the list until the end of the pass in which they are done. Run
 * ends with Close, which stops doors, then callers, then marks the nodes inactive.
 */
#include "board/board.h"
#include "board/now.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "board/connection.h"
#include "board/doorrun.h"
#include "board/listener.h"
#include "board/records.h"
#include "kit/util/text.h"

namespace {

// A door asked to end as on a hang-up gets this long before it is killed.
constexpr int DoorEndMs = 10000;
constexpr char AllBusy[] = "\r\nAll the board's nodes are busy. Please call again later.\r\n";

// Open blocks this set and reads the same set through signalfd; a signal in it left unblocked
// would take its default action instead of waiting for the descriptor.
sigset_t BoardSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
    return set;
}

bool SameName(const std::string& a, const std::string& b) { return UpperCase(Str255(a)) == UpperCase(Str255(b)); }

}  // namespace

Board::~Board() {
    callers_.clear();
    // Open can stop halfway, so a descriptor still at -1 is skipped.
    if (listener_ >= 0) close(listener_);
    if (signals_ >= 0) close(signals_);
}

bool Board::Open(const BoardSettings& settings, std::string& error) {
    if (!nodes_.Load(settings, error)) return false;
    services_.doorProgram = DoorProgram(settings.door);
    services_.lastNode = nodes_.LastNode();
    services_.nodeOfName = [this](const std::string& name) { return NodeOfName(name); };
    if (!watch_.Open(nodes_.All().front().config, error)) return false;
    listener_ = ListenForCallers(settings.bindAddress, settings.port, error);
    if (listener_ < 0) return false;
    // Writing to a closed pipe or socket then fails with an error instead of ending the whole
    // board.
    signal(SIGPIPE, SIG_IGN);
    const sigset_t set = BoardSignals();
    // The mask survives fork and exec, which is why StartDoor clears it in the child.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    signals_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signals_ < 0) {
        error = std::string("olm-board: cannot take signals: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void Board::Run() {
    std::vector<pollfd> fds;
    while (!closing_) {
        fds.clear();
        fds.push_back({listener_, POLLIN, 0});
        fds.push_back({signals_, POLLIN, 0});
        fds.push_back({watch_.Fd(), POLLIN, 0});
        long long due = -1;
        for (const auto& caller : callers_) {
            fds.push_back({caller->PollFd(), caller->PollEvents(), 0});
            if (caller->DueMs() >= 0 && (due < 0 || caller->DueMs() < due)) due = caller->DueMs();
        }
        int timeout = -1;
        // A deadline already past gives 0 (due 5000 at 5200 is -200, raised to 0), and a far one
        // is cut to an hour, which fits an int. Waking early does no harm, as deadlines are
        // compared with the clock below.
        if (due >= 0) timeout = static_cast<int>(std::clamp<long long>(due - NowMs(), 0, 60 * 60 * 1000));
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;

        if (fds[1].revents) TakeSignals();
        if (closing_) break;
        if (fds[2].revents) ShowMessages();
        // Only the callers polled above: one accepted now is polled next time.
        const long long now = NowMs();
        // Caller i sits at fds[i + 3], after the three fixed entries: five entries mean two
        // callers. This holds because callers_ is neither extended nor erased from until the loop
        // is over.
        const std::size_t polled = fds.size() - 3;
        for (std::size_t i = 0; i < polled; ++i) {
            Caller& caller = *callers_[i];
            if (fds[i + 3].fd >= 0 && fds[i + 3].revents) caller.OnReady(fds[i + 3].revents);
            // OnReady may have moved the deadline, so it is read afresh here.
            if (caller.DueMs() >= 0 && caller.DueMs() <= now) caller.OnDue(now);
        }
        if (fds[0].revents) AcceptCallers();
        std::erase_if(callers_, [](const auto& c) { return c->GetState() == Caller::State::Done; });
    }
    Close();
}

void Board::AcceptCallers() {
    int fd;
    while ((fd = TakeCaller(listener_)) >= 0) {
        ServedNode* node = nodes_.TakeLowestFree();
        if (node == nullptr) {
            // The destructor closes the descriptor at the end of this branch. The text gets one
            // flush without waiting, so a refused caller cannot hold up the others.
            Connection busy(fd);
            busy.Send(AllBusy);
            busy.Flush();
            busy.HangUp();
            continue;
        }
        callers_.push_back(std::make_unique<Caller>(fd, *node, services_));
    }
}

void Board::TakeSignals() {
    signalfd_siginfo info;
    bool doorEnded = false;
    while (read(signals_, &info, sizeof info) == sizeof info) {
        if (info.ssi_signo == SIGCHLD) doorEnded = true;
        else closing_ = true;
    }
    if (doorEnded) ReapDoors();
}

// Several SIGCHLD can merge into one, so this collects until no ended child is left instead of one
// per signal.
void Board::ReapDoors() {
    int status;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
        for (const auto& caller : callers_)
            if (caller->Door() == pid) caller->OnDoorEnded(status);
}

void Board::ShowMessages() {
    for (int node : watch_.Changed())
        for (const auto& caller : callers_)
            if (node < 0 || caller->Node() == node) caller->OnMessages();
}

// Every door is told to end as on a hang-up (SIGTERM, which a door treats
// as the line going away) and waited for; then every caller hears goodbye
// and every node is marked inactive.
void Board::Close() {
    std::vector<pid_t> doors;
    for (const auto& caller : callers_)
        if (caller->Door() > 0) {
            doors.push_back(caller->Door());
            kill(caller->Door(), SIGTERM);
        }
    const long long end = NowMs() + DoorEndMs;
    while (!doors.empty()) {
        int status;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            std::erase(doors, pid);
            continue;
        }
        if (pid < 0 && errno == ECHILD) break;
        const long long left = end - NowMs();
        if (left <= 0) {
            // SIGKILL cannot be caught, so the waits that follow may block.
            for (pid_t door : doors) kill(door, SIGKILL);
            for (pid_t door : doors) waitpid(door, &status, 0);
            break;
        }
        pollfd p{signals_, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
        signalfd_siginfo info;
        // Emptied so that the next poll waits again; a signal left unread would make it return at
        // once, over and over.
        while (read(signals_, &info, sizeof info) == sizeof info) {}
    }
    for (const auto& caller : callers_) caller->OnBoardClosing();
    callers_.clear();
    for (const ServedNode& node : nodes_.All()) MarkNodeInactive(node.config, node.number);
}

// A caller's name stays empty until it is accepted, so one still at the prompt matches nobody, not
// even himself.
int Board::NodeOfName(const std::string& name) const {
    for (const auto& caller : callers_)
        if (caller->GetState() != Caller::State::Done && !caller->Name().empty() && SameName(caller->Name(), name))
            return caller->Node();
    return 0;
}

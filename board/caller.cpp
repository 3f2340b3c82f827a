/*
 * Leads one caller through a chain of states, from terminal negotiation to name, menu, door and
 * leaving. The board drives it with socket events, deadlines, ended doors, new messages and its
 * own closing. One deadline, dueMs_, serves the states in turn: waiting for the terminal type, for
 * a key or the end of the call's time, or for the last output. While a door runs, the board leaves
 * the socket alone and picks it up again when the door ends. An ending goes through Vanished,
 * which frees the node; the object then waits in state Done to be erased.
 */
#include "board/caller.h"
#include "board/now.h"

#include <poll.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>

#include "board/doorrun.h"
#include "board/pages.h"
#include "board/records.h"
#include "board/screens.h"
#include "board/who.h"
#include "kit/util/text.h"
#include "platform/dos/dos.h"
#include "platform/line/terminal_type.h"

namespace {

// How long a caller's telnet client may take to tell its terminal type,
// in the clock's milliseconds.
constexpr double NegotiateMs = 2000;
// How long the last words to a leaving caller may take to go out (host ms).
constexpr int LeaveMs = 2000;
// Output waiting for the caller is written before the door takes the line.
constexpr int HandOverMs = 2000;
// The eighth refused name ends the call.
constexpr int MaxBadNames = 8;
// A caller who types nothing this long at the name prompt or the menu is
// logged off, so a silent connection does not hold a node (clock's ms).
constexpr double IdleMs = 5 * 60 * 1000;
// Stands in until the terminal has told its rows, and for row counts outside 2 to 255.
constexpr int DefaultPageLength = 24;

// Texts for a board whose display file is missing.
struct Screen {
    const char* name;
    const char* fallback;
};
constexpr Screen Screens[] = {
    {"LOGON", "\r\nWelcome.\r\n"},
    {"NAME", "\r\nYour name: "},
    {"GREETING", "\r\nWelcome, @USERNAME@: you are on node @NODE@.\r\n"},
    {"MENU", "\r\nM  Online message   W  Who is on line   G  Goodbye\r\n"},
    {"PROMPT", "\r\nYour choice (M, W, G): "},
    {"GOODBYE", "\r\nGoodbye.\r\n"},
};

// What the board tells its sysop, on its standard error.
void Log(int node, const std::string& text) { std::fprintf(stderr, "olm-board: node %d: %s\n", node, text.c_str()); }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

Caller::Caller(int fd, ServedNode& node, const BoardServices& board) : conn_(fd), node_(node), board_(board) {
    // Made with an empty name so that screens shown before the name is known have a record to
    // expand from.
    info_ = CallerDoorInfo(node_.number, "", TimeText().view(), DefaultPageLength);
    conn_.Offer();
    conn_.Flush();
    dueMs_ = NowMs() + static_cast<long long>(DosHostMs(NegotiateMs));
}

Caller::~Caller() = default;

// poll ignores an entry of -1. Reading here while the door has the line would take keys meant for
// the door.
int Caller::PollFd() const { return (state_ == State::InDoor || state_ == State::Done) ? -1 : conn_.Fd(); }

short Caller::PollEvents() const {
    short events = state_ == State::Leaving ? 0 : POLLIN;
    // Asked for only with output waiting; a socket is nearly always writable, so poll would
    // otherwise return at once on each pass.
    if (conn_.PendingOutput()) events |= POLLOUT;
    return events;
}

void Caller::OnReady(short revents) {
    if (revents & (POLLIN | POLLHUP | POLLERR)) conn_.Receive();
    if (state_ == State::Negotiating && conn_.Telnet().TerminalTypeSettled()) AskName();
    // Comes after AskName, so keys that arrived with the terminal's answer are read in the
    // character set just chosen.
    if (state_ == State::Name || state_ == State::Menu) Keys(conn_.TakeKeys());
    conn_.Flush();
    if (conn_.Gone()) Vanished();
    else if (state_ == State::Leaving && !conn_.PendingOutput()) HangUp();
}

void Caller::OnDue(long long nowMs) {
    if (nowMs < dueMs_) return;
    switch (state_) {
    case State::Negotiating:
        AskName();  // no terminal type told: a BBS terminal
        // Keys typed during negotiation were kept in the connection and count as the start of the
        // name.
        Keys(conn_.TakeKeys());
        break;
    case State::Name:
    case State::Menu:
        // At the menu the deadline is the earlier of the idle limit and the end of the call, so
        // the clock tells which one was reached.
        if (state_ == State::Menu && nowMs >= timeUpMs_) Leave("GOODBYE", "Your time for this call is up.");
        else Leave("GOODBYE", "Nothing was typed for five minutes.");
        break;
    // The last words did not go out in time; the line is closed without them.
    case State::Leaving: return HangUp();
    default: dueMs_ = -1; break;
    }
    conn_.Flush();
}

void Caller::AskName() {
    // Set before the first screen, because Send converts text at the moment it is called.
    conn_.SetUtf8(TerminalTypeWantsUtf8(conn_.Telnet().TerminalType()));
    state_ = State::Name;
    WaitForKeys();
    Show("LOGON");
    Show("NAME");
}

void Caller::Keys(const std::string& keys) {
    for (char key : keys) {
        // The state is looked at again for each key, since a key can change it: with "Ann", Enter
        // and "W" in one read, an accepted name sends the W to the menu. Keys left after a door
        // has started or the caller is leaving are dropped.
        if (state_ == State::Name) NameKey(key);
        else if (state_ == State::Menu) MenuKey(key);
    }
    if (!keys.empty() && (state_ == State::Name || state_ == State::Menu)) WaitForKeys();
}

void Caller::WaitForKeys() {
    dueMs_ = NowMs() + static_cast<long long>(DosHostMs(IdleMs));
    // With two minutes of the call left, the deadline is those two minutes, not the five idle
    // ones.
    if (state_ == State::Menu && timeUpMs_ < dueMs_) dueMs_ = timeUpMs_;
}

void Caller::NameKey(char key) {
    std::string echo;
    const bool ended = line_.Key(key, echo);
    conn_.Send(echo);
    if (!ended) return;
    std::string problem;
    const std::string name = CheckName(line_, problem);
    if (problem.empty())
        if (const int other = board_.nodeOfName(name))
            problem = "Someone called " + name + " is on node " + std::to_string(other) +
                      " already: please type another name.";
    line_.Clear();
    if (!problem.empty()) {
        conn_.Send("\r\n" + problem + "\r\n");
        if (++badNames_ >= MaxBadNames) return Leave("GOODBYE", "Too many tries; please call again.");
        return Show("NAME");
    }
    // Set only once accepted, as NodeOfName finds callers by it.
    name_ = name;
    const int rows = conn_.Telnet().Rows();
    info_ = CallerDoorInfo(node_.number, name_, TimeText().view(), rows > 1 && rows < 256 ? rows : DefaultPageLength);
    Log(node_.number, name_ + " is on line");
    conn_.Send("\r\n");
    Show("GREETING");
    EnterMenu();
}

void Caller::EnterMenu() {
    // Worked out anew on each entry, so time spent in a door counts against the call.
    const std::int32_t left = SecondsLeftNow(info_);
    if (left <= 0) return Leave("GOODBYE", "Your time for this call is up.");
    state_ = State::Menu;
    timeUpMs_ = NowMs() + static_cast<long long>(DosHostMs(left * 1000.0));
    WaitForKeys();
    WriteNode(NodeInUse, "Main Menu");
    Show("MENU");
    Show("PROMPT");
    // Shows messages that came while the caller was elsewhere; OnMessages does nothing outside the
    // menu, so the state must be set first.
    OnMessages();
}

void Caller::MenuKey(char key) {
    switch (Upper(key)) {
    case 'M': conn_.Send("M\r\n"); return RunDoor();
    case 'W': conn_.Send("W\r\n" + WhoIsOnLine(node_.config, board_.lastNode)); return Show("PROMPT");
    case 'G': conn_.Send("G\r\n"); return Leave("GOODBYE");
    case '\r':
    case '\n':
    case ' ': return;
    default: conn_.Send("\r\nPlease press M, W or G.\r\n"); return Show("PROMPT");
    }
}

void Caller::RunDoor() {
    const int err = WriteDoorInfoFile(node_.config, node_.number, info_);
    std::string error;
    if (err != DosOk) {
        error = "cannot write the door information file: " + std::string(DosErrorText(err));
    } else {
        WriteNode(NodeInUse, "Online Message");
        // Board and door write to the same socket, so text still queued here could otherwise land
        // in the middle of the door's output.
        conn_.Drain(HandOverMs);
        conn_.DropKeys();
        door_ = StartDoor(board_.doorProgram, node_.number, conn_.Fd(), conn_.Utf8(), error);
    }
    // Covers both failures: door_ is still -1 if the information file could not be written, and
    // StartDoor returns -1 on error.
    if (door_ < 0) {
        conn_.Send("\r\nThe door is not available: " + error + "\r\n");
        WriteNode(NodeInUse, "Main Menu");
        return Show("PROMPT");
    }
    state_ = State::InDoor;
    dueMs_ = -1;
}

void Caller::OnDoorEnded(int status) {
    door_ = -1;
    // A door that hung up has shut the connection down: the caller is gone.
    conn_.Receive();
    if (conn_.Gone()) return Vanished();
    conn_.Send("\r\n");
    // A door killed by a signal has no exit code, so the caller returns to the menu without a word
    // about it.
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        const std::string ended = "the door ended with code " + std::to_string(WEXITSTATUS(status));
        Log(node_.number, ended);
        // Drops "the " to put a capital in front: "the door ended with code 3" becomes "The door
        // ended with code 3."
        conn_.Send("The " + ended.substr(4) + ".\r\n");
    }
    EnterMenu();
    conn_.Flush();
}

void Caller::OnMessages() {
    if (state_ != State::Menu) return;
    const std::string text = TakeMessages(node_.config, node_.number);
    if (text.empty()) return;
    conn_.Send("\a\r\n\r\n" + MessageForCaller(text, info_));
    Show("PROMPT");
    conn_.Flush();
}

void Caller::OnBoardClosing() {
    if (state_ == State::Done) return;
    door_ = -1;
    conn_.Receive();
    if (!conn_.Gone()) {
        conn_.Send("\r\n\r\nThe board is closing now.\r\n");
        Show("GOODBYE");
        conn_.Drain(LeaveMs);
        conn_.HangUp();
    }
    Vanished();
}

void Caller::Leave(const char* screen, const std::string& text) {
    if (!text.empty()) conn_.Send("\r\n" + text + "\r\n");
    Show(screen);
    state_ = State::Leaving;
    dueMs_ = NowMs() + LeaveMs;
    conn_.Flush();
    // If the socket took everything, the line closes now; otherwise OnReady closes it when the
    // output is gone, or OnDue after LeaveMs.
    if (!conn_.PendingOutput()) HangUp();
}

void Caller::HangUp() {
    // The node is free before the caller sees the line close.
    Vanished();
    conn_.HangUp();
}

void Caller::Vanished() {
    // The node may already belong to a new caller, so a second call must not free it again.
    if (state_ == State::Done) return;
    state_ = State::Done;
    dueMs_ = -1;
    MarkNodeInactive(node_.config, node_.number);
    node_.taken = false;
    Log(node_.number, "free");
}

void Caller::Show(const char* screen) {
    // A copy, so that info_ stays as it was made and SecondsLeftNow can go on working from it.
    DoorInfoRecord now = info_;  // @TIMELEFT@ shows what is left now
    now.SecondsLeft = SecondsLeftNow(info_);
    std::string text = BoardScreen(screen, node_.config, now);
    if (text.empty())
        for (const Screen& s : Screens)
            if (std::strcmp(s.name, screen) == 0) text = ExpandForCaller(s.fallback, node_.config, now);
    conn_.Send(text);
}

void Caller::WriteNode(std::uint8_t status, const char* activity) {
    WriteNodeFile(node_.config, node_.number, info_, status, activity);
}

// Runs a real binary of the project for an end-to-end test: a caller on one
// end of a socketpair (the program's COM1), standard error captured, the
// sysop's terminal as a pseudo-terminal when asked for.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct RunSetup {
    std::string binary;                      // default: the built olm
    std::vector<std::string> args;           // e.g. {"1"}
    std::map<std::string, std::string> env;  // added to PATH/HOME; "" value removes
    std::string cwd;
    bool caller = true;        // COM1 = "nullmodem socket:3 telnet:0" on a socketpair
    bool stdioCaller = false;  // the caller's socketpair on standard input and output, COM1 = "stdio"
    bool holdLine = false;     // keep a copy of the program's end of the caller's line, as a BBS does,
                               // so that only a hang-up (not the exit) disconnects the caller
    int inheritFd = -1;        // a descriptor of the test's handed to the program as descriptor 4
    bool pty = false;          // run on a pseudo-terminal with TERM=xterm (unless env sets TERM), TAVERN_CONSOLE=tty
    int ptyRows = 25, ptyCols = 80;
    std::vector<int> pendingSignals;  // blocked and raised before the exec: already there at the start
};

// The default environment of a test run: TAVERN=home, no view, the test
// clock at 2026-12-22 10:00:00.
RunSetup OlmSetup(const std::string& home, const std::string& cwd, std::vector<std::string> args = {"1"});
std::string BinaryPath(const char* name);  // OLM_BINARY_DIR/name
// bytes without their CSI sequences (ESC [ ... final byte).
std::string WithoutCsi(std::string_view bytes);

class Process {
public:
    explicit Process(const RunSetup& setup);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // Caller side.
    void Send(std::string_view bytes);
    void CloseCaller();
    // True while the caller's line is connected (reads what is waiting first).
    bool CallerConnected();
    // Reads what arrived (caller, stderr, pty) for up to seconds; returns
    // when needle has appeared in the caller's bytes (or the pty's bytes
    // when there is no caller), or at the time-out. True when found.
    bool WaitFor(std::string_view needle, double seconds = 5);
    bool WaitForStderr(std::string_view needle, double seconds = 5);
    bool WaitForPty(std::string_view needle, double seconds = 5);
    // As WaitFor, in the caller's bytes without their CSI sequences (text
    // the chats colour character by character).
    bool WaitForText(std::string_view needle, double seconds = 5);
    // Sysop's keys on the pseudo-terminal.
    void TypeLocal(std::string_view bytes);
    void Signal(int sig);
    // Waits for the end; the exit code, 128+signal, or -1 on time-out (the
    // process is then killed).
    int Wait(double seconds = 10);
    // Reads whatever is waiting without blocking for long.
    void Drain(double seconds = 0.05);

    std::string caller;  // every byte the caller received
    std::string err;     // standard error
    std::string term;    // every byte written to the pseudo-terminal

private:
    void Pump(double seconds);
    pid_t pid_ = -1;
    int callerFd_ = -1, errFd_ = -1, ptyFd_ = -1, heldFd_ = -1;
    int status_ = 0;
    bool done_ = false;
};

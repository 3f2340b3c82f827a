// One caller's way through the board: telnet negotiation and the choice of
// character set, the name prompt, the greeting, the menu (door, who is on
// line, goodbye), online messages shown as they arrive, and the end.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "board/connection.h"
#include "board/nameprompt.h"
#include "board/nodes.h"

// What a caller needs of the board around it.
struct BoardServices {
    std::string doorProgram;
    int lastNode = 0;
    // The node on which a caller of this name sits at the board (0: none).
    std::function<int(const std::string& name)> nodeOfName;
};

class Caller {
public:
    enum class State { Negotiating, Name, Menu, InDoor, Leaving, Done };

    Caller(int fd, ServedNode& node, const BoardServices& board);
    ~Caller();
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    State GetState() const { return state_; }
    const std::string& Name() const { return name_; }
    int Node() const { return node_.number; }
    pid_t Door() const { return door_; }
    // What to poll for: the descriptor (-1 while the door has the line) and
    // events; the moment (steady milliseconds) something is due, or -1.
    int PollFd() const;
    short PollEvents() const;
    long long DueMs() const { return dueMs_; }

    void OnReady(short revents);
    void OnDue(long long nowMs);
    // The door ended with this wait status.
    void OnDoorEnded(int status);
    // SXPAGE.<node> changed.
    void OnMessages();
    // The board closes: goodbye and end (a running door is ended by the board).
    void OnBoardClosing();

private:
    void AskName();
    void Keys(const std::string& keys);
    void NameKey(char key);
    void MenuKey(char key);
    void EnterMenu();
    // Sets when the caller is logged off for typing nothing (or for the
    // call's time being up, at the menu).
    void WaitForKeys();
    void RunDoor();
    void Leave(const char* screen, const std::string& text = {});
    void HangUp();
    void Vanished();
    void Show(const char* screen);
    void WriteNode(std::uint8_t status, const char* activity);

    Connection conn_;
    ServedNode& node_;
    const BoardServices& board_;
    State state_ = State::Negotiating;
    NameLine line_;
    int badNames_ = 0;
    std::string name_;
    DoorInfoRecord info_{};
    pid_t door_ = -1;
    long long dueMs_ = -1;
    long long timeUpMs_ = -1;  // the end of the call's time (steady ms)
};

// The board: one process, one thread, one poll over the listening socket,
// the callers' connections, the online-message folder and the signals
// (SIGCHLD for doors that end; SIGTERM, SIGINT and SIGHUP to close).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/caller.h"
#include "board/nodes.h"
#include "board/pages.h"
#include "board/settings.h"

class Board {
public:
    Board() = default;
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Nodes, the listening socket, the folder watch and the signals; false
    // with a one-line message.
    bool Open(const BoardSettings& settings, std::string& error);
    // Serves callers until a closing signal; every door it started is then
    // ended as a hang-up and every node marked inactive.
    void Run();

private:
    void AcceptCallers();
    void TakeSignals();
    void ReapDoors();
    void ShowMessages();
    void Close();
    int NodeOfName(const std::string& name) const;

    NodeTable nodes_;
    BoardServices services_;
    PageWatch watch_;
    int listener_ = -1;
    int signals_ = -1;
    bool closing_ = false;
    std::vector<std::unique_ptr<Caller>> callers_;
};

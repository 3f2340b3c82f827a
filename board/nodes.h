// The nodes the board serves, each with its BBS configuration, and which
// of them a caller holds.
#pragma once

#include <string>
#include <vector>

#include "board/settings.h"
#include "kit/session/records.h"

struct ServedNode {
    int number = 0;
    ConfigRecord config{};
    bool taken = false;
};

class NodeTable {
public:
    // Reads CONFIG.<n> of every node served (TAVERN\CONFIG.<n>); each needs
    // a port for the door to talk to its caller. Creates a missing presence
    // file BBS<n>.DAT and marks every node inactive. False with a one-line
    // message.
    bool Load(const BoardSettings& settings, std::string& error);
    // The lowest free node, now taken; nullptr when all are busy.
    ServedNode* TakeLowestFree();
    std::vector<ServedNode>& All() { return nodes_; }
    int LastNode() const { return nodes_.empty() ? 0 : nodes_.back().number; }

private:
    std::vector<ServedNode> nodes_;
};

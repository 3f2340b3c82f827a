// What the board is told on its command line: where it listens, which
// nodes it serves and which door it runs.
#pragma once

#include <string>

struct BoardSettings {
    int port = 2323;
    std::string bindAddress = "127.0.0.1";
    // The nodes callers are given, lowest free first.
    int firstNode = 5, lastNode = 8;
    std::string door;  // the door program; empty: olm beside olm-board, else on PATH
};

extern const char* const BoardUsage;

// Parses the words port:N bind:ADDR nodes:FIRST-LAST door:PATH (any order,
// each at most once); false with a one-line message naming the word.
bool ParseBoardSettings(int argc, char** argv, BoardSettings& out, std::string& error);

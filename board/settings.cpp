/*
 * Reads the command line into BoardSettings, one key:value word at a time, over the defaults
 * already there. Each word is cut at its first colon and its value is checked by Number, by Nodes
 * or for being non-empty. The first bad word ends the parse, and settings from the words before it
 * stay in out, so the result is to be used only on success.
 */
#include "board/settings.h"

#include <cstdlib>
#include <set>
#include <string_view>

// The defaults named here repeat those in BoardSettings, so the two must be changed together.
const char* const BoardUsage =
    "usage: olm-board [port:N] [bind:ADDR] [nodes:FIRST-LAST] [door:PATH]\n"
    "A small BBS for trying the door: telnet callers on ADDR:N (default\n"
    "127.0.0.1:2323) get the lowest free node of FIRST-LAST (default 5-8), a\n"
    "name prompt and a menu: M runs the door, W shows who is on line, G logs off.\n"
    "TAVERN names the BBS home (CONFIG.<node>, BOARD\\ display files); the door\n"
    "runs in the current folder. SIGTERM, SIGINT or SIGHUP end the board: its\n"
    "doors hang up and every node it serves is marked inactive. man olm-board\n"
    "tells more.\n";

namespace {

// The records keep a node number in one byte.
constexpr int HighestNode = 255;

// A whole decimal number from lo to hi.
bool Number(std::string_view text, int lo, int hi, int& out) {
    // Five digits give at most 99999, so v cannot overflow an int; 70000 passes here and is
    // refused by the range check.
    if (text.empty() || text.size() > 5) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

bool Nodes(std::string_view text, BoardSettings& out) {
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        if (!Number(text, 1, HighestNode, out.firstNode)) return false;
        // A single number serves one node: nodes:6 means 6 to 6.
        out.lastNode = out.firstNode;
        return true;
    }
    // The first number must be parsed before the second, which takes it as its lower limit: 5-8 is
    // accepted, 8-5 is refused.
    return Number(text.substr(0, dash), 1, HighestNode, out.firstNode) &&
           Number(text.substr(dash + 1), out.firstNode, HighestNode, out.lastNode);
}

}  // namespace

bool ParseBoardSettings(int argc, char** argv, BoardSettings& out, std::string& error) {
    std::set<std::string> seen;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        const std::size_t colon = word.find(':');
        // Only the first colon separates, so bind:::1 gives the key bind and the value ::1.
        const std::string key(word.substr(0, colon == std::string_view::npos ? word.size() : colon));
        const std::string_view value = colon == std::string_view::npos ? std::string_view() : word.substr(colon + 1);
        // insert reports false for a key already seen, which refuses the second word of port:2323
        // port:2324.
        bool ok = colon != std::string_view::npos && seen.insert(key).second;
        if (ok && key == "port") ok = Number(value, 1, 65535, out.port);
        else if (ok && key == "bind") ok = !value.empty() && (out.bindAddress = value, true);
        else if (ok && key == "nodes") ok = Nodes(value, out);
        else if (ok && key == "door") ok = !value.empty() && (out.door = value, true);
        else ok = false;
        if (!ok) {
            error = "olm-board: bad setting \"" + std::string(word) +
                    "\" (port:1-65535, bind:ADDRESS, nodes:FIRST-LAST within 1-255, door:PATH, each once)";
            return false;
        }
    }
    return true;
}

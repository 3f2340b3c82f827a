#include "platform/line/terminal_type.h"

#include <cstddef>

namespace {

// Names of terminals that want UTF-8. An entry ending in '*' matches every
// name that begins with what comes before it (xterm-256color, screen.xterm,
// rxvt-unicode); the others match the whole name. Everything else, the BBS
// terminals (ansi, ansi-bbs, pcansi, syncterm, netrunner) among them, gets
// code page 437.
constexpr std::string_view kUtf8Terminals[] = {
    "xterm*",  "screen*", "tmux*",   "rxvt*",  "linux",    "linux-*", "putty*", "alacritty",
    "kitty*",  "foot*",   "vte*",    "gnome*", "konsole*", "st",      "st-*",   "wezterm",
    "contour", "mlterm*", "termite", "iterm*", "eterm*",   "ghostty", "mintty", "weston*",
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != b[i]) return false;
    return true;
}

bool Matches(std::string_view name, std::string_view entry) {
    if (!entry.empty() && entry.back() == '*') {
        entry.remove_suffix(1);
        return name.size() >= entry.size() && SameLetters(name.substr(0, entry.size()), entry);
    }
    return SameLetters(name, entry);
}

}  // namespace

bool TerminalTypeWantsUtf8(std::string_view terminalType) {
    if (terminalType.empty()) return false;
    for (std::string_view entry : kUtf8Terminals)
        if (Matches(terminalType, entry)) return true;
    return false;
}

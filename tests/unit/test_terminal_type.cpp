#include <gtest/gtest.h>

#include "platform/line/terminal_type.h"

namespace {

TEST(TerminalType, Utf8OrCp437ByName) {
    struct Case {
        const char* name;
        bool utf8;
    };
    const Case cases[] = {
        // Today's terminals, as telnet clients and TERM give their names.
        {"xterm", true},
        {"XTERM-256COLOR", true},
        {"xterm-kitty", true},
        {"screen", true},
        {"screen.xterm-256color", true},
        {"tmux-256color", true},
        {"rxvt-unicode-256color", true},
        {"linux", true},
        {"LINUX", true},
        {"putty", true},
        {"putty-256color", true},
        {"alacritty", true},
        {"foot", true},
        {"foot-extra", true},
        {"st-256color", true},
        {"vte-256color", true},
        {"konsole", true},
        // BBS terminals want the PC's code page.
        {"ansi", false},
        {"ANSI", false},
        {"ansi-bbs", false},
        {"pcansi", false},
        {"syncterm", false},
        {"SyncTERM", false},
        {"netrunner", false},
        // Unknown names and no answer: code page 437, as the door always sent.
        {"", false},
        {"unknown", false},
        {"vt100", false},
        {"dumb", false},
        {"x", false},
        {"linuxish", false},
        {"sterm", false},
        {"xter", false},
    };
    for (const Case& c : cases) EXPECT_EQ(TerminalTypeWantsUtf8(c.name), c.utf8) << "'" << c.name << "'";
}

}  // namespace

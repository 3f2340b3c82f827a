// Which character set a caller's terminal wants, told by the name it gives
// for itself (the telnet TTYPE answer, or TERM). Two kinds of terminal call
// a board: BBS terminals, which show code page 437 as the PC did, and
// today's UTF-8 terminals, which show CP437's upper half as garbage.
#pragma once

#include <string_view>

// True for a terminal known to want UTF-8 (xterm and its kin, screen, tmux,
// the Linux console, PuTTY ...); false for BBS terminals, for any name not
// in the table and for no name at all. Case does not matter.
bool TerminalTypeWantsUtf8(std::string_view terminalType);

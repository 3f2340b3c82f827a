// Runs the door for a caller as a BBS does: "olm <node>" in the board's
// folder, the caller's socket handed over as COM1 (nullmodem socket:FD),
// the character set the board picked passed on, no local view.
#pragma once

#include <sys/types.h>

#include <string>

// The door program: door when given, else olm beside this program, else
// olm on PATH.
std::string DoorProgram(const std::string& door);
// Starts the door; its process id, or -1 with a one-line message. The
// board's blocked signals are unblocked in the door.
pid_t StartDoor(const std::string& program, int node, int socketFd, bool utf8, std::string& error);

// The board's listening socket for telnet callers.
#pragma once

#include <string>

// Listens on host:port (TCP, without blocking); the descriptor, or -1
// with a one-line message.
int ListenForCallers(const std::string& host, int port, std::string& error);
// A caller waiting to be taken, with TCP_NODELAY; -1 when none.
int TakeCaller(int listener);

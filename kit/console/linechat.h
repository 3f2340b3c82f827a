// The line chat between the sysop and the caller (F1, F2).
#pragma once
#include <cstdint>
// Runs the chat until the sysop's F1 or Esc: CHATSTAR or CHATSTA1 (mode 1,
// 2) and CHATEND from the language folder, node status "chatting", a log
// line. Can end the run (the watchdog, the sysop's Alt-H or Alt-X).
void LineChat(std::uint8_t mode);

// The forced end of a session, from anywhere after StartKit.
#pragma once
#include <cstdint>
#include "kit/util/counted.h"
// Ends the run: NODE.<n> set to inactive, the modem hung up when hangUp
// (ModemHangupText first), the port closed, the closing report with reason
// on the local screen, exit code code (100 with a port counts as 0 for the
// report: the caller stays on line). Reads Config, DoorInfo. Never returns.
[[noreturn]] void CloseDoor(std::uint8_t code, const Str255& reason, bool hangUp);

#pragma once
#include <cstdint>
#include "kit/util/counted.h"
// Ends the session: node inactive, hang-up when asked, closing report,
// exit code. Never returns.
[[noreturn]] void CloseDoor(std::uint8_t code, const Str255& reason, bool hangUp);

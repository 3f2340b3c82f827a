// The node status files.
#pragma once

#include <cstdint>

#include "kit/session/records.h"

// Writes this node's status in place: no moment at which the file is empty
// or short. Errors are ignored.
void WriteNodeStatus(std::uint8_t status, const Str255& activity);
// Reads node's status into target; returns the open's error number or 0.
int ReadNodeStatus(const ConfigRecord& config, NodeStatusRecord& target, std::uint8_t node);
// Text of a status code; empty for codes above 32.
const char* NodeStatusText(std::uint8_t code);
// True when code has a text (0..32).
bool NodeStatusHasText(std::uint8_t code);

// The node status files NODE.<n> in SystemDir, which tell every node who is
// on line where and what they do. None of these can end the run.
#pragma once

#include <cstdint>

#include "kit/session/records.h"

// Writes this node's NODE.<ThisNode> from DoorInfo (user, city, time left,
// conference) with the status code and activity, in place: no moment at
// which the file is empty or short. Errors are ignored.
void WriteNodeStatus(std::uint8_t status, const Str255& activity);
// Reads NODE.<node> of config's SystemDir into target; returns the open's
// error number (target unchanged) or 0. A short file ends the run (100).
int ReadNodeStatus(const ConfigRecord& config, NodeStatusRecord& target, std::uint8_t node);
// Text of a status code ("Node inactive", "Reading Messages"); empty for
// codes above 32.
const char* NodeStatusText(std::uint8_t code);
// True when code has a text (0..32).
bool NodeStatusHasText(std::uint8_t code);

// The "who is on line" list: every node of the board with a caller on it,
// from the node status files as the other nodes see them.
#pragma once

#include <string>

#include "kit/session/records.h"

// Nodes 1 to lastNode (and at least config's NodeCount); CP437 text with
// CR LF line ends.
std::string WhoIsOnLine(const ConfigRecord& config, int lastNode);

// The BBS's records for the board's callers: the door information record
// a door reads (TAVDOOR.<node>) and the node status record the other nodes
// read (NODE.<node>), written from the kit's record layouts.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/session/records.h"

// Seconds a call may last, counted from the log-on time.
constexpr std::int32_t CallSeconds = 60 * 60;
// What the board writes for a caller's city: it does not ask.
constexpr char CallerCity[] = "Live Board";

// Node status codes the board writes.
constexpr std::uint8_t NodeInactive = 0;
constexpr std::uint8_t NodeInUse = 6;  // "Normal BBS Use"

// The door information record of a caller on node: name, the fixed city,
// an ANSI terminal of pageLength lines, log-on time logonTime (hh:mm:ss)
// and CallSeconds from then on.
DoorInfoRecord CallerDoorInfo(int node, std::string_view name, std::string_view logonTime, int pageLength);
// The caller's seconds left now.
std::int32_t SecondsLeftNow(const DoorInfoRecord& info);
// Writes TAVDOOR.<node> in config's system folder; 0 or a DOS error number.
int WriteDoorInfoFile(const ConfigRecord& config, int node, const DoorInfoRecord& info);
// Writes NODE.<node> as the kit writes a node's status, from info (the
// caller's record, or an empty one for a free node); errors are ignored.
void WriteNodeFile(const ConfigRecord& config, int node, const DoorInfoRecord& info, std::uint8_t status,
                   std::string_view activity);
// Writes NODE.<node> of a node nobody is on: status 0, no name.
void MarkNodeInactive(const ConfigRecord& config, int node);
// Reads NODE.<node>; false when it is missing or not a whole record (the
// board goes on either way).
bool ReadNodeFile(const ConfigRecord& config, int node, NodeStatusRecord& out);

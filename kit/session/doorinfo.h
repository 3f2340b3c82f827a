// The door information record that the BBS writes for the caller.
#pragma once
// Fills DoorInfo from TAVDOOR.<ThisNode> in SystemDir, then from
// SXDOOR.<ThisNode> when Config.UseSxDoor is set and the file exists. A
// short file ends the run (runtime error 100).
void ReadDoorInfo();

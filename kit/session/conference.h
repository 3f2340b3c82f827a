// Conference data: CONFCFG.<node> in TextDir, <group>.NFO in ConfInfoDir and
// CONFDATA.<node> in a conference's folder. Each call opens, reads and
// closes its file; a failed checked read ends the run (runtime error).
#pragma once
#include <cstdint>
#include "kit/util/counted.h"
// The name of conference conf (CONFCFG of DoorInfo.NodeNumber); empty when
// not listed. A missing file ends the run (runtime error 2).
Str255 ConfName(std::uint8_t conf);
// The folder of conference conf (CONFCFG of ThisNode); empty when the file
// is missing or the conference is not listed.
Str255 ConfDir(std::uint8_t conf);
// The highest file-area number in the conference's CONFDATA.<ThisNode>. A
// missing file ends the run (runtime error).
std::uint8_t LastDirNumber(std::uint8_t conf);
// Position of conf among the conferences of DoorInfo.AccessGroup's .NFO
// file (0 for conference 0, -1 when absent). A missing file ends the run.
std::int16_t GroupConfIndex(std::uint8_t conf);

// The activity log, LOG<node>.TXT in LogDir: one time-stamped line per
// entry, for the sysop.
#pragma once
#include "kit/util/counted.h"
// Appends one time-stamped line (or a separator for an empty text) to
// LOG<node>.TXT; nothing in local mode; errors are silent. Reads Config,
// DoorInfo.
void WriteLog(const Str255& text);

#pragma once
#include "kit/util/counted.h"
// Appends one time-stamped line (or a separator for an empty text) to
// LOG<node>.TXT; nothing in local mode; errors are silent.
void WriteLog(const Str255& text);

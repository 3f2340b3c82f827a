// Sysop-only texts on the local screen, outside the output path.
#pragma once
#include "kit/util/counted.h"
// Shows a sysop-only text on the local console, turning @X codes into
// console attributes and @CLS@ into a local clear. Nothing reaches the
// caller or the capture file; reads and writes no record.
void LocalCodeText(const Str255& text);

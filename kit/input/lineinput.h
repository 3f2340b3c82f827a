// Line input: a line typed by the caller or the sysop, with backspace as the
// only editing key, each character echoed at once on every destination.
// Keys come from GetKey, so the sysop keys act and the run can end there.
#pragma once
#include "kit/util/counted.h"
// Reads a line of at most maxLen characters up to Enter, then a line end.
Str255 ReadLine(int maxLen);
// The same without the line end: the cursor stays behind the answer.
Str255 ReadLineInPlace(int maxLen);

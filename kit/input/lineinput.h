#pragma once
#include "kit/util/counted.h"
Str255 ReadLine(int maxLen);
Str255 ReadLineInPlace(int maxLen);

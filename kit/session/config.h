// The configuration record and the string table.
#pragma once

#include "kit/util/counted.h"

int ReadConfig();
int LoadStringTable();
Str255 GetText(int n);

// Display files.
#pragma once
#include "kit/util/counted.h"
bool ShowDisplayFile(const Str255& name);
bool ShowPlainFile(const Str255& name);
// The name the two operations resolve to (the "ALL" and extension rules).
Str255 ResolveDisplayName(const Str255& name, bool plain);

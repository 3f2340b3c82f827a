#pragma once
#include "kit/util/counted.h"
// Shows a sysop-only text on the local console, turning @X codes into
// console attributes and @CLS@ into a local clear.
void LocalCodeText(const Str255& text);

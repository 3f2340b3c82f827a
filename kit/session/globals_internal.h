// Test seam of the kit's globals.
#pragma once

#include "kit/session/globals.h"

// Puts every global back to its program-start state (all zero, no blocks):
// for tests that run the kit several times in one process.
void ResetKitState();

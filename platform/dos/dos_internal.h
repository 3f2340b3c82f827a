// Test seam of the DOS layer's clock (a run sets its clock with TAVERN_CLOCK).
#pragma once

#include "platform/dos/dos.h"

// The clock starts at t and runs rate times faster.
void DosSetTestClock(const DosDateTime& t, double rate);

// The status line's row texts as drawn, for its tests.
#pragma once

#include "kit/console/statusline.h"

// The row texts as drawn (80 columns or more), for tests.
Str255 StatusRow1();
Str255 StatusRow2(std::uint8_t page);

// The local ANSI interpreter's state: the emulation's own, and its tests'.
#pragma once

#include "kit/console/ansi.h"

struct AnsiStateRecord {
    Str255 Pending;  // empty, or ESC and what followed it (after ESC "[" only digits and ";")
    std::int16_t Foreground, Background;
    bool AttrChanged, Bold, Blink, Reverse;
    std::int16_t SavedRow, SavedColumn;
};
extern AnsiStateRecord AnsiState;

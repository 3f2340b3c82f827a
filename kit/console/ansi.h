// The local ANSI emulation: mirrors on the sysop's screen what the caller's
// ANSI terminal shows, inside the local text area.
#pragma once
#include <cstdint>
#include "kit/util/counted.h"
struct AnsiStateRecord {
    Str255 Pending;
    std::int16_t Foreground, Background;
    bool AttrChanged, Bold, Blink, Reverse;
    std::int16_t SavedRow, SavedColumn;
};
extern AnsiStateRecord AnsiState;
void ResetAnsiState();
void LocalAnsiChar(unsigned char ch);
void LocalAnsiText(const Str255& text);
void LocalAnsiLine(const Str255& text);
void LocalPutChar(unsigned char ch);
void ClearLocalScreen();
void ResetTextMode();

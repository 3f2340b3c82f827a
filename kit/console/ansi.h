// The local ANSI emulation: mirrors on the sysop's screen what the caller's
// ANSI terminal shows, inside the local text area.
#pragma once
#include <cstdint>
#include "kit/util/counted.h"
void ResetAnsiState();
void LocalAnsiChar(unsigned char ch);
void LocalAnsiText(const Str255& text);
void LocalAnsiLine(const Str255& text);
void LocalPutChar(unsigned char ch);
void ClearLocalScreen();
void ResetTextMode();

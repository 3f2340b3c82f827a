// The local ANSI emulation: mirrors on the sysop's screen what the caller's
// ANSI terminal shows, inside the local text area. Print and PrintLn use it
// for every text; nothing here reaches the caller, and nothing ends the run.
#pragma once
#include <cstdint>
#include "kit/util/counted.h"
// The interpreter's start state (no pending sequence, grey on black).
void ResetAnsiState();
// One character, one text, or a text and a line end through the emulation
// (escape sequences may span calls).
void LocalAnsiChar(unsigned char ch);
void LocalAnsiText(const Str255& text);
void LocalAnsiLine(const Str255& text);
// What ESC "[" n "D" does through the emulation, carried out without the
// bytes when nothing is pending: the kit's own moves (EraseLeft) need no
// reading. False, and nothing done, when the bytes must go through
// LocalAnsiText.
bool LocalAnsiCursorLeft(int n);
// The line end of a printed line: a CR through the emulation (which ends a
// pending sequence, as any character does), then the console's line end.
void LocalAnsiLineEnd();
// One plain character at the cursor in the current colours (BS, TAB, CR,
// LF act; BEL is silent).
void LocalPutChar(unsigned char ch);
// Clears the text area (the status line redrawn when DoorInfo.StatusLineOn)
// and homes the cursor.
void ClearLocalScreen();
// Sets the local text mode again from Config (colour or mono, 25/43/50 rows).
void ResetTextMode();

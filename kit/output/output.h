// The output path: every text for the caller goes to the local screen, the
// capture file (while DoorInfo.CaptureOn) and the caller (unless
// DoorInfo.LocalMode). Texts are in the display language (@-macros, @X
// colour codes) and code page 437. A macro that acts (@PAUSE@, Ctrl-A,
// @HANGUP@, @DELAY@) acts during the call; where the call waits for a key
// (those pauses, the more prompt) the run can end, as in GetKey.
#pragma once
#include <cstdint>
#include "kit/util/counted.h"
// Expands text and shows and sends it, without a line end.
void Print(const Str255& text);
// As Print, then a line end; counts the line in Session->LinesShown and
// shows the more prompt when Session->PagePause is set and a page
// (DoorInfo.PageLength) is full.
void PrintLn(const Str255& text);
// PrintLn of an empty text, from one empty text for the run: a text made
// at each call would take 255 characters of the caller's frame.
void PrintEmptyLine();
// Text as it is (no expansion): capture, local console, caller.
void PrintRaw(const Str255& text);
// As PrintRaw with a line end; counts the line but never prompts.
void PrintRawLn(const Str255& text);
// Cursor moves by ANSI sequences (through Print): n columns left or right,
// n rows up (Session->LinesShown one less for 1..24), to column x, row y.
void CursorLeft(int n);
void CursorRight(int n);
void CursorUp(int n);
void CursorTo(int x, int y);
// Blanks the n columns left of the cursor and goes back there.
void EraseLeft(std::uint8_t n);
// String table text 71 ("press a key"), waits for one key (GetKey, so the
// sysop keys and the watchdog act), erases the text. Can end the run.
void PausePrompt();
// String table text 72 ("more?"), reads a short answer: NS clears
// Session->PagePause, N sets Session->AbortDisplay. Can end the run.
void MorePrompt();
// The capture file's copy of a text: @X codes removed, at most 79 characters.
Str255 CaptureFilter(const Str255& text);
// Prints text exactly as given, with no display-language expansion, on all
// three destinations: how text a caller typed is shown back as typed.
void PrintLiteral(const Str255& text);
// Print of text, then PrintLiteral of the one character ch (a chat's colour
// prefix and the key typed after it), with the same output.
void PrintThenLiteral(const Str255& text, unsigned char ch);

// The output path: every text for the caller goes to the local screen, the
// capture file (while capture is on) and the caller (unless local mode).
#pragma once
#include <cstdint>
#include "kit/util/counted.h"
void Print(const Str255& text);
void PrintLn(const Str255& text);
void PrintRaw(const Str255& text);
void PrintRawLn(const Str255& text);
void CursorLeft(int n);
void CursorRight(int n);
void CursorUp(int n);
void CursorTo(int x, int y);
void EraseLeft(std::uint8_t n);
void PausePrompt();
void MorePrompt();
Str255 CaptureFilter(const Str255& text);
// Prints text exactly as given, with no display-language expansion, on all
// three destinations: how text a caller typed is shown back as typed.
void PrintLiteral(const Str255& text);

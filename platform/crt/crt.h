// The PC text console: the screen model's console services (window, cursor,
// colours, character output with wrap and window scrolling, text modes),
// the keyboard queue of PC key codes, sound, and the BIOS services the kit
// reaches through interrupt 10h and the BIOS data area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Text modes as the kit sets them.
constexpr int ModeBW80 = 2;
constexpr int ModeCO80 = 3;

// Console window in screen coordinates (1-based, inclusive). An invalid
// window (outside the screen) is ignored; a valid one homes the cursor.
void CrtWindow(int x1, int y1, int x2, int y2);
int CrtWindowTop();
int CrtWindowBottom();
// Cursor relative to the window; a target outside the window does nothing.
void CrtGotoXY(int x, int y);
int CrtWhereX();
int CrtWhereY();
// Colours: foreground above 15 gives (v mod 16) with the blink bit;
// background uses v mod 8.
void CrtTextColor(int c);
void CrtTextBackground(int c);
// CrtTextColor(foreground), then CrtTextBackground(background).
void CrtTextColors(int foreground, int background);
std::uint8_t CrtTextAttr();
void CrtSetTextAttr(std::uint8_t attr);
void CrtClrScr();
void CrtClrEol();
// Plain character output: 7 sounds a bell, 8 moves one column left, 10 is
// a line feed, 13 a carriage return; everything else is written in the text
// attribute; column 80 wraps, the bottom of the window scrolls the window.
void CrtWrite(unsigned char ch);
void CrtWrite(std::string_view text);
// As CrtWrite, for a text that holds none of those four controls.
void CrtWritePrintable(std::string_view text);
void CrtWriteLn(std::string_view text = {});
// Sets the text mode (ModeBW80 / ModeCO80) with the given number of rows:
// clears the screen, makes it the window, homes the cursor, restores the
// start-up attribute.
void CrtTextMode(int mode, int rows);
int CrtScreenRows();
// Keyboard: a normal key is one byte, an extended key 0 then its scan code.
bool CrtKeyPressed();
unsigned char CrtReadKey();  // waits in the platform when no key is queued
// Console line input with local echo, ended by Enter. When the session is
// being ended (the end check holds) while no key waits, the line is
// dropped and the result is empty.
std::string CrtReadLine(std::size_t maxLen);
// What CrtReadLine asks while it waits (SIGHUP or SIGTERM arrived).
void CrtSetEndCheck(bool (*ended)());
void CrtSound(int hz);
void CrtNoSound();
// Memory still available to the program, in whole kilobytes.
long CrtMemAvailKb();

// BIOS: interrupt 10h functions 01h (cursor shape), 09h (character and
// attribute at the cursor, page 0), 1001h (border), 1003h (blink),
// 12h BL=36h (video refresh). Registered as the interrupt 10h service.
struct Registers;
void VideoBiosInterrupt(Registers& r);
// Function 09h for one character (page 0, CX=1) and a move one column on,
// for each character of text: the cursor stops at the window's right edge,
// where the rest of the text overwrites the last cell. One call for a
// whole text.
void VideoWriteAttrText(std::uint8_t attr, std::string_view text);
// BIOS data area byte at 0040:offset (0017h is the keyboard flags).
std::uint8_t& BiosData(std::uint16_t offset);
// Text-mode video memory at segment B800h (colour) or B000h (mono): both
// address the screen model's cells, (character, attribute) pairs row by row.
std::uint8_t* VideoMemory(std::uint16_t segment);
constexpr std::size_t VideoMemorySize = 16384;

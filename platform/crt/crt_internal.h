// Test seams of the PC console: a fresh screen model, keys put into the
// keyboard, and model state the kit itself never reads. For the console
// layer and its tests, not for doors.
#pragma once

#include "platform/crt/crt.h"

// A fresh model of the given rows (80 columns, colour mode,
// attribute 07h, empty keyboard), and keys put into the keyboard queue.
void CrtResetModel(int rows);
void CrtPushKey(unsigned char ch);
void CrtPushExtendedKey(unsigned char scan);
// Holds the free-memory figure at kb (the system's free memory moves with
// everything else the machine runs); a negative kb reads the system again.
void CrtSetMemAvailKb(long kb);
// A cell of the model (screen coordinates from 1).
unsigned char CrtCellChar(int x, int y);
std::uint8_t CrtCellAttr(int x, int y);
// Model state the kit does not read through the console API.
std::uint8_t CrtBorderColour();
bool CrtBlinkEnabled();
bool CrtRefreshOn();
std::uint16_t CrtCursorShape();
// Sounds and the tone state, recorded for tests.
int CrtCurrentTone();  // 0 when silent
int CrtToneCount();    // tones started since the model was reset
int CrtBellCount();    // bells (character 7) written since the model was reset

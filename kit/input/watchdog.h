// Supervision while the kit waits: carrier, events, blanker, incoming call,
// the caller's time.
#pragma once
bool Watchdog();
void CheckTimeLeft();
void SetCapsLed(bool on);
void SetNumLed(bool on);
void SetScrollLed(bool on);
void BlankScreen();
void UnblankScreen();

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
// The incoming-call alert while the sysop uses the door locally: status
// page 16, then the border and the keyboard lights flash (with a tone when
// configured) unless a local key is waiting.
void IncomingCallAlert();

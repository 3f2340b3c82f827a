// Supervision while the kit waits: carrier, events, blanker, incoming call,
// the caller's time.
#pragma once
bool Watchdog();
// The carrier is lost or an end was requested (SIGHUP, SIGTERM): the
// session is over. Also for work that runs long outside the key wait (a
// display file, a wait for a lock), so that it stops there.
bool CarrierGone();
// Ends the session with "Lost carrier" as the key wait does, when it is over.
void EndIfCarrierGone();
void CheckTimeLeft();
// Clock time the key wait may sleep after a pass that took nothing before
// the next pass has something to look at.
int KeyWaitMs();
void SetCapsLed(bool on);
void SetNumLed(bool on);
void SetScrollLed(bool on);
void BlankScreen();
void UnblankScreen();
// The incoming-call alert while the sysop uses the door locally: status
// page 16, then the border and the keyboard lights flash (with a tone when
// configured) unless a local key is waiting.
void IncomingCallAlert();

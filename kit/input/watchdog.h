// Supervision while the kit waits: carrier, events, blanker, incoming call,
// the caller's time. The key readers run it on every pass of their wait; a
// door calls these only for long work of its own outside a key wait.
#pragma once
// One pass: ends the run on lost carrier ("Lost carrier") and after a
// LOGOFF event ("Forced logoff"); fires a due event; blanks the local screen;
// announces an incoming call. True when a local key is waiting.
bool Watchdog();
// The carrier is lost or an end was requested (SIGHUP, SIGTERM): the
// session is over. Also for work that runs long outside the key wait (a
// display file, a wait for a lock), so that it stops there.
bool CarrierGone();
// Ends the session with "Lost carrier" as the key wait does, when it is over.
void EndIfCarrierGone();
// DoorInfo.SecondsLeft from Session->SecondsAllowed and the log-on time;
// warns once below three minutes (string table text 200); ends the run
// ("Usertime expired", after NOTIME) when the time is used up.
void CheckTimeLeft();
// Clock time the key wait may sleep after a pass that took nothing before
// the next pass has something to look at.
int KeyWaitMs();
// The keyboard lights (BIOS keyboard byte) and the screen blanker's video
// refresh; local only.
void SetCapsLed(bool on);
void SetNumLed(bool on);
void SetScrollLed(bool on);
void BlankScreen();
void UnblankScreen();
// The incoming-call alert while the sysop uses the door locally: status
// page 16, then the border and the keyboard lights flash (with a tone when
// configured) unless a local key is waiting.
void IncomingCallAlert();

// Key input from the caller and the local keyboard, and the sysop keys. The
// key readers are where the session is supervised: while they wait, the
// watchdog and the time check run, and a sysop key acts by itself (chats,
// time, status line, capture, hang-up, exit). Any of them can end the run
// (CloseDoor): lost carrier, time used up, a forced logoff, about five
// minutes without a key ("User timeout"), the sysop's Alt-H or Alt-X.
#pragma once
// One byte from either side; sets Session->KeySource (1 local, 2 caller).
// The raw reader under the other two: no sysop keys, no escape handling.
unsigned char WaitChar();
// A key for the door: the character typed on either side; 0 for the
// caller's cursor keys, ESC, BEL and the sysop keys (which have acted);
// 13 after a chat the sysop started. Sets Session->LinesShown to 1.
unsigned char GetKey();
// The line chat's reader: bytes unchanged, 27 for the sysop's F1, 0 after
// any other sysop key (which has acted).
unsigned char GetChatKey();
// The sysop key actions shared by the key readers.
void ToggleStatusLine();                // F10: DoorInfo.StatusLineOn, the text area
void ToggleCapture();                   // Alt-Q: DoorInfo.CaptureOn, the capture file (a failure ends the run)
void AddSysopTime();                    // PgUp: Session->SecondsAllowed + 300
void TakeSysopTime();                   // PgDn: Session->SecondsAllowed - 300 (can end the run)
void SendKeyMacro(unsigned char scan);  // Shift/Ctrl-F1..F10: Print of Config.KeyMacros
void SwitchEmulation();                 // Alt-A: DoorInfo.Emulation ANS <-> ASC

// Key input from the caller and the local keyboard, and the sysop keys.
#pragma once
unsigned char WaitChar();
unsigned char GetKey();
unsigned char GetChatKey();
// The sysop key actions shared by the key readers.
void ToggleStatusLine();   // F10
void ToggleCapture();      // Alt-Q
void AddSysopTime();       // PgUp
void TakeSysopTime();      // PgDn
void SendKeyMacro(unsigned char scan);  // Shift/Ctrl-F1..F10
void SwitchEmulation();    // Alt-A

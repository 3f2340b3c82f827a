// Display files: the sysop's text screens in the display language, in the
// variant (.PCB, .ANS, .ASC, per access group) that suits the caller. A
// missing file shows nothing.
#pragma once
#include "kit/util/counted.h"
// Shows a display file (a DOS name; without extension: NAME.PCB, else
// NAME.<Emulation>) line by line through Print and PrintLn, with macros
// expanded and the more prompt; stops at the caller's "N". Reads DoorInfo
// (AccessGroup, Emulation), Session->DisplayFilesOff, AbortDisplay; sets
// Session->PagePause at the end. True when the file could be opened. Can
// end the run where it waits for a key (the more prompt, @PAUSE@).
bool ShowDisplayFile(const Str255& name);
// Shows a file's lines as they are (no expansion, no more prompt) through
// PrintRawLn; the same name rules, with the "ALL" rule's other preference.
bool ShowPlainFile(const Str255& name);
// The name the two operations resolve to (the "ALL" and extension rules).
Str255 ResolveDisplayName(const Str255& name, bool plain);

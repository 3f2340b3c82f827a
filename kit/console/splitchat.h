// The split-screen chat (F3): the sysop's and the caller's typing in two
// windows.
#pragma once
// Runs the chat until the sysop's Esc or F1; SPLIT from the language folder.
// Can end the run (the watchdog, the sysop's Alt-H or Alt-X).
void SplitChat();

// The process-level glue of the platform: builds the PC from the host
// settings (screen, keyboard and host view, COM lines with their UART
// models and FOSSIL service), waits without busy looping, and turns SIGHUP
// and SIGTERM into a session end.
#pragma once

#include <string>

// Reads every TAVERN_* host setting and sets the machine up. A bad setting
// ends the process with a one-line report naming it and exit code 1.
void MachineStart();
// Whether COM port com has a host line, and the setting that gives it one
// ("TAVERN_COM2"), for the report on a node whose port has none.
bool MachineHasLine(int com);
std::string MachineLineSetting(int com);
// Flushes output to the lines, redraws the host view, then waits up to
// clockMs of the clock's time for a byte on a line, a key, a connection or
// a signal, delivering interrupts that become due.
void PlatformWait(int clockMs);
// True once SIGHUP or SIGTERM arrived.
bool PlatformEndRequested();
// For a line that blocks outside PlatformWait (waiting for its first
// caller, draining to a slow one): writes a requested screen dump, then
// tells whether the run is to end.
bool PlatformLineWaitAbort();

// The first thing a process does: SIGHUP and SIGTERM ask for the end and
// SIGUSR1 for a screen dump from here on (each also unblocked), SIGPIPE and
// SIGXFSZ are ignored. What arrives before the machine is set up is kept
// for the session's first wait.
void PlatformCatchSignals();
// The wait's side of start-up: SIGPIPE and SIGXFSZ ignored, SIGHUP and SIGTERM ask for
// the end, SIGUSR1 for a screen dump, each waking a wait in progress; the
// bound machine's services wait through PlatformWait. hostConsole: the
// wait also serves the host view and its keyboard. Without
// PlatformCatchSignals first, it clears an earlier end request, so a fresh
// headless machine starts clean.
void PlatformWaitSetup(bool hostConsole);
// Writes every line's buffered output and reads what has arrived, without
// waiting.
void PlatformPumpLines();
// Lets every line write what it still holds (each line gives up when its
// caller stops taking bytes).
void PlatformDrainLines();

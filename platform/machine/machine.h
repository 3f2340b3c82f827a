// The process-level glue of the platform: builds the PC from the host
// settings (screen, keyboard and host view, COM lines with their UART
// models and FOSSIL service), waits without busy looping, and turns SIGHUP
// and SIGTERM into a session end.
#pragma once

// Reads every TAVERN_* host setting and sets the machine up. A bad setting
// ends the process with a one-line report naming it and exit code 1.
void MachineStart();
// Flushes output to the lines, redraws the host view, then waits up to
// clockMs of the clock's time for a byte on a line, a key, a connection or
// a signal, delivering interrupts that become due.
void PlatformWait(int clockMs);
// True once SIGHUP or SIGTERM arrived.
bool PlatformEndRequested();

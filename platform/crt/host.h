// The host side of the PC console: where the screen model is shown and the
// keyboard fed from (TAVERN_CONSOLE), the screen dump (TAVERN_SCREEN_DUMP),
// and the report lines that stay readable after the program ends.
// Used by the machine glue only; the kit sees crt.h.
#pragma once

#include <string>

// Reads TAVERN_CONSOLE, TAVERN_SCREEN_DUMP and TAVERN_SCREEN_ROWS and sets
// the model and the view up. False with a one-line message on a bad setting.
// stdioLine: a COM line uses standard input and output, so the view must not.
bool CrtHostSetup(bool stdioLine, std::string& error);
// Descriptor to poll for keys (-1 when there is no view).
int CrtInputFd();
// Reads what the terminal sent (non-blocking) and queues it as PC keys.
void CrtHostInput();
// A key sequence may be waiting for its end (a lone Esc), or a redraw held
// back by the rate limit may be due: host milliseconds until CrtHostInput
// should be called again even without input (it draws what is due), or -1.
int CrtInputTimeoutMs();
// Redraws the view where the model changed; force ignores the rate limit.
void CrtHostRefresh(bool force);
// Writes the screen dump now (SIGUSR1 asks for one at the next wait).
void CrtWriteDump();
// Ends the view: the terminal is given back and the lines written since
// the last screen reset are printed there (or to standard error without a
// view). Called once at exit.
void CrtHostEnd();

// How the console waits when the kit reads a key or a line and none is
// queued: the machine's wait (polls the terminal, the lines, signals).
void CrtSetWaitHook(void (*wait)(int clockMs));

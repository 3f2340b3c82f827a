// Signals noted from a static program's first instruction on, before the C
// library is set up (early_signals.cpp).
#pragma once

// A bit (1 << signal number) for each of SIGHUP, SIGTERM and SIGUSR1 that
// came before PlatformCatchSignals; 0 in a program without the early entry.
int PlatformEarlySignals();

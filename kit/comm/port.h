// The port interface: one set of operations over the UART and FOSSIL
// drivers, picked by Config.ComDriver; with Config.ComBaud 0 (no port)
// every operation does nothing. A door sends through Print and reads through
// GetKey; these are for what goes around the output path. None ends the run
// except PortOpen.
#pragma once
#include "kit/util/counted.h"
// Opens Config.ComPort with its speed and framing (StartKit does). Ends the
// run (exit 1) when the FOSSIL driver is not there.
void PortOpen();
// Closes the port for the BBS without hanging up (the FOSSIL stays active).
void PortClose();
// Whether a byte from the caller is waiting; the next one (waits for none).
bool PortCharReady();
unsigned char PortRead();
// Sends text as it is (no expansion, nothing on the local screen); with a
// line end (LF CR through the UART, CR LF through the FOSSIL).
void PortSend(const Str255& text);
void PortSendLine(const Str255& text);
// Carrier detect; ring indicator.
bool PortCarrier();
bool PortRing();
// Throws away what is waiting to be sent and received.
void PortPurge();
// Drops DTR: the caller is hung up.
void PortHangUp();
// The speed handed to the drivers: the configured speed in full.
unsigned long PortSpeed();

// The FOSSIL driver layer over interrupt 14h, behind the port interface
// (Config.ComDriver 1). A door uses the port interface instead.
#pragma once
#include <cstdint>
#include "kit/util/counted.h"
// Activates the driver for port; ends the run (exit 1, "Fossil driver is
// not loaded.") when none answers.
void FossilDetect(int port);
// Sets speed and framing (function 00h).
void FossilInit(int port, unsigned long speed, int dataBits, char parity, int stopBits);
// A received byte waiting; the next one.
bool FossilCharReady(int port);
unsigned char FossilRead(int port);
// Sends a byte, a text, a text with CR LF.
void FossilSendChar(int port, unsigned char b);
void FossilSendText(int port, const Str255& text);
void FossilSendLine(int port, const Str255& text);
// Carrier detect; ring indicator.
bool FossilCarrier(int port);
bool FossilRing(int port);
// DTR up or down.
void FossilSetDtr(int port, bool raise);
// Throws away the driver's buffers.
void FossilFlush(int port);
// Hangs up (DTR down, then "+++" and "ATH0" when the carrier stays); true
// when the carrier is gone.
bool FossilHangUp(int port);
// AL of function 00h for these line settings.
std::uint8_t FossilLineCode(unsigned long speed, int dataBits, char parity, int stopBits);

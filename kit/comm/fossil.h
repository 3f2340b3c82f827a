// The FOSSIL driver layer over interrupt 14h.
#pragma once
#include <cstdint>
#include "kit/util/counted.h"
void FossilDetect(int port);
void FossilInit(int port, unsigned long speed, int dataBits, char parity, int stopBits);
bool FossilCharReady(int port);
unsigned char FossilRead(int port);
void FossilSendChar(int port, unsigned char b);
void FossilSendText(int port, const Str255& text);
void FossilSendLine(int port, const Str255& text);
bool FossilCarrier(int port);
bool FossilRing(int port);
void FossilSetDtr(int port, bool raise);
void FossilFlush(int port);
bool FossilHangUp(int port);
// AL of function 00h for these line settings.
std::uint8_t FossilLineCode(unsigned long speed, int dataBits, char parity, int stopBits);

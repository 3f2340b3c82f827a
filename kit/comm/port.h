// The port interface: one set of operations over the UART and FOSSIL drivers.
#pragma once
#include "kit/util/counted.h"
void PortOpen();
void PortClose();
bool PortCharReady();
unsigned char PortRead();
void PortSend(const Str255& text);
void PortSendLine(const Str255& text);
bool PortCarrier();
bool PortRing();
void PortPurge();
void PortHangUp();
// The speed handed to the drivers: the configured speed in full.
unsigned long PortSpeed();

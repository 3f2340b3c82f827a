// The interrupt-driven 8250/16450 UART driver behind the port interface
// (Config.ComDriver 2). A door uses the port interface instead. Nothing
// here ends the run.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr std::uint16_t UartRingSlots = 8193;
constexpr std::uint16_t UartRingLimit = 8192;  // bytes waiting at most

// The driver's state at process start (KitMain calls it).
void UartReset();
// Programs the UART of port (base, IRQ and vector from the table unless
// given), hooks its interrupt; false for a port with no base address.
bool UartOpen(int port, unsigned long speed, std::uint16_t base, std::uint16_t irqOverride, std::uint16_t vector,
              int dataBits, char parity, int stopBits);
// Unhooks the interrupt and restores what the open changed.
void UartClose();
// The receive ring: a byte waiting; the next byte.
bool UartCharReady();
unsigned char UartRead();
// Sends one byte once CTS and the transmitter allow (held while the caller
// sent XOFF); gives the line up after the wait limit.
void UartSend(unsigned char b);
// Each byte as UartSend sends it, in order.
void UartSendBytes(const unsigned char* bytes, std::size_t n);
// Modem status: carrier detect, ring indicator.
bool UartCarrier();
bool UartRing();
// Empties the receive ring.
void UartPurge();
// Drops DTR for a moment: the modem hangs up.
void UartHangUp();
// The receive interrupt handler: takes every waiting byte into the ring.
void UartInterrupt();

// The interrupt-driven 8250/16450 UART driver.
#pragma once
#include <cstdint>

constexpr std::uint16_t UartRingSlots = 8193;
constexpr std::uint16_t UartRingLimit = 8192;  // bytes waiting at most

void UartReset();
bool UartOpen(int port, unsigned long speed, std::uint16_t base, std::uint16_t irqOverride,
              std::uint16_t vector, int dataBits, char parity, int stopBits);
void UartClose();
bool UartCharReady();
unsigned char UartRead();
void UartSend(unsigned char b);
bool UartCarrier();
bool UartRing();
void UartPurge();
void UartHangUp();
void UartInterrupt();

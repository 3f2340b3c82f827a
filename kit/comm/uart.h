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

// Driver variables, visible for tests.
struct UartState {
    bool open;
    std::uint16_t base, irq, vector;
    unsigned char ring[UartRingSlots];
    std::uint16_t head, tail, count;
    bool outputHeld;
    // The driver gave the line up after its send wait limit: DTR is off,
    // carrier reads lost and nothing more is sent until the next open.
    bool givenUp;
    void (*savedVector)();
    std::uint8_t savedLineControl, savedInterruptEnable, savedMask;
};
extern UartState Uart;
// Base address and IRQ of ports 1..8.
std::uint16_t UartTableBase(int port);
std::uint16_t UartTableIrq(int port);

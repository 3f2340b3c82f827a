// The UART driver's own variables and port table: for the port interface
// and the driver's tests, not for doors.
#pragma once

#include "kit/comm/uart.h"

// The driver's variables: the receive ring shared with the interrupt
// handler, and what the open saved of the machine's state.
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

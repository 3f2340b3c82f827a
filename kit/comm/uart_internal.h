// The UART driver's own variables and port table: for the port interface
// and the driver's tests, not for doors.
#pragma once

#include "kit/comm/uart.h"

// The driver's variables: the receive ring shared with the interrupt
// handler, and what the open saved of the machine's state. The ring comes
// first and every other field after it, so that the fields, written at
// every open, share one page with the variables that follow; the ring's
// own pages are written only as bytes arrive.
struct UartState {
    unsigned char ring[UartRingSlots];
    bool open;
    std::uint16_t base, irq, vector;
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

// The PC's serial ports COM1..COM8: base I/O address and IRQ, as the kit's
// UART driver and the BBS number them. This is the one table: the driver
// opens a port where it says, and the machine puts each port's UART model
// there (unless a line's base: and irq: words move it).
#pragma once

#include <cstdint>

constexpr int ComPortCount = 8;

struct ComPortPlace {
    std::uint16_t base;
    std::uint8_t irq;
};

inline constexpr ComPortPlace ComPortTable[ComPortCount] = {
    {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}, {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3},
};

// Base address and IRQ of COM port com (1..8); 0 outside.
constexpr std::uint16_t ComStandardBase(int com) {
    return com >= 1 && com <= ComPortCount ? ComPortTable[com - 1].base : 0;
}
constexpr int ComStandardIrq(int com) { return com >= 1 && com <= ComPortCount ? ComPortTable[com - 1].irq : 0; }

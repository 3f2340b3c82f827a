// The PC as the kit's serial driver sees it: the I/O-port bus, interrupt
// vectors, the interrupt flag and software interrupts. The functions act on
// the machine bound with BindMachine; interrupts are delivered only inside
// these calls (and the platform's waits), never between two kit statements.
#pragma once

#include <cstdint>

struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0, flags = 0;
    std::uint8_t ah() const { return ax >> 8; }
    std::uint8_t al() const { return ax & 0xFF; }
    void set_ah(std::uint8_t v) { ax = std::uint16_t((ax & 0x00FF) | (v << 8)); }
    void set_al(std::uint8_t v) { ax = std::uint16_t((ax & 0xFF00) | v); }
    std::uint8_t bh() const { return bx >> 8; }
    std::uint8_t bl() const { return bx & 0xFF; }
    void set_bh(std::uint8_t v) { bx = std::uint16_t((bx & 0x00FF) | (v << 8)); }
    void set_bl(std::uint8_t v) { bx = std::uint16_t((bx & 0xFF00) | v); }
};

using InterruptHandler = void (*)();
using SoftwareInterrupt = void (*)(Registers&);
// A service's entry for a call that uses AX and DX only (IntrAxDx), on the
// bound machine m: the same call as with a cleared block holding them, AX
// after it returned.
class Machine;
using AxDxSoftwareInterrupt = std::uint16_t (*)(Machine& m, std::uint16_t ax, std::uint16_t dx);

// A driver sends each byte with a handful of these; they are inline
// (platform/hw/pcmachine.h), the usual case costing a few instructions.
inline std::uint8_t PortIn(std::uint16_t port);
inline void PortOut(std::uint16_t port, std::uint8_t value);
InterruptHandler GetIntVec(std::uint8_t vector);
void SetIntVec(std::uint8_t vector, InterruptHandler handler);
inline void DisableInterrupts();
inline void EnableInterrupts();
// Raises software interrupt n (10h video BIOS, 14h FOSSIL) with the
// register block; an interrupt without a service leaves the block as it was.
// Inline too: the FOSSIL driver makes one call per character.
inline void Intr(std::uint8_t n, Registers& r);
// Intr with a cleared register block but for AX and DX, for a call that
// uses those only (the FOSSIL's send-character function, made for every
// character); returns AX after the call. It goes to the service's AX-DX
// entry where it has one, which needs no block for the usual case.
inline std::uint16_t IntrAxDx(std::uint8_t n, std::uint16_t ax, std::uint16_t dx);
// Installs the service of software interrupt n (the BIOS and the FOSSIL)
// with its AX-DX entry, if it has one; another service installed later
// takes every call, through IntrAxDx too.
void SetSoftwareInterrupt(std::uint8_t n, SoftwareInterrupt service, AxDxSoftwareInterrupt axDx = nullptr);

// The eight registers of the chip at base, for a run of accesses (a
// driver's text): In(reg) and Out(reg, v) are PortIn and PortOut of
// base + reg, interrupts taken after each the same way, and the interrupt
// flag is the same flag. What differs is only the cost: the machine and the
// chip are found once, here, and a register named by a constant reaches the
// chip's own function for it. What was found stays true until the machine's
// devices change, which only a platform wait can bring (a line attached, a
// machine bound): a user finds the ports again after every wait, and builds
// with assertions check, at every access, that nothing else changed them.
class UartModel;
class ChipPorts {
public:
    inline explicit ChipPorts(std::uint16_t base);
    inline std::uint8_t In(std::uint16_t reg);
    inline void Out(std::uint16_t reg, std::uint8_t value);
    inline void DisableInterrupts();
    inline void EnableInterrupts();

private:
    inline void CheckFound() const;
    Machine* machine_;
    UartModel* chip_;  // the machine's fast UART when it sits at base_, or null
    std::uint16_t base_;
};

#include "platform/hw/pcmachine.h"  // the inline definitions

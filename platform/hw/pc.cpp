// The kit's view of the PC: port I/O, vectors, interrupt flag and software
// interrupts on the bound machine. Interrupts that became due are taken
// after a port access and when interrupts are enabled, as the processor
// takes them after an instruction.
#include "platform/hw/pc.h"

#include "platform/hw/pcmachine.h"

InterruptHandler GetIntVec(std::uint8_t vector) {
    Machine* m = BoundMachine();
    return m == nullptr ? nullptr : m->vectors[vector];
}

void SetIntVec(std::uint8_t vector, InterruptHandler handler) {
    if (Machine* m = BoundMachine()) m->vectors[vector] = handler;
}

void SetSoftwareInterrupt(std::uint8_t n, SoftwareInterrupt service, AxDxSoftwareInterrupt axDx) {
    Machine* m = BoundMachine();
    if (m == nullptr) return;
    m->softwareInterrupts[n] = service;
    if (axDx != nullptr) {
        m->axDxVector = n;
        m->axDxService = axDx;
    } else if (m->axDxVector == n) {
        m->axDxVector = -1;
        m->axDxService = nullptr;
    }
}

std::uint16_t IntrAxDxWithBlock(std::uint8_t n, std::uint16_t ax, std::uint16_t dx) {
    Registers r{};
    r.ax = ax;
    r.dx = dx;
    Intr(n, r);
    return r.ax;
}

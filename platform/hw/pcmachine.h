// One PC: the I/O bus with the interrupt controller and a UART model per
// connected COM port, the interrupt vector table, the interrupt flag and
// the table of software interrupt services. Tests make their own; the
// functions of pc.h act on the machine bound with BindMachine.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/hw/iobus.h"
#include "platform/hw/pc.h"
#include "platform/hw/pic.h"
#include "platform/hw/uartmodel.h"

class HostLine;

constexpr int ComPortCount = 8;
// Standard base address and IRQ of COM1..COM8 (0 outside 1..8).
std::uint16_t ComStandardBase(int com);
int ComStandardIrq(int com);

class Machine {
public:
    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    ~Machine();

    // Connects COM port com to the line (owned from now on) with a UART
    // model at base / irq (-1: the port's standard ones). False with a
    // one-line message when com, base or irq cannot be used or another
    // device already answers at that address.
    bool AttachLine(int com, std::unique_ptr<HostLine> line, int base, int irq, std::string& error);
    HostLine* Line(int com) const {
        return com >= 1 && com <= ComPortCount ? ports_[com - 1].line.get() : nullptr;
    }
    UartModel* Uart(int com) const {
        return com >= 1 && com <= ComPortCount ? ports_[com - 1].uart.get() : nullptr;
    }

    // Delivers every interrupt that is due: a device requests it, the
    // controller lets it through and the interrupt flag is set. The handler
    // runs with the flag clear and the IRQ in service, as the processor
    // enters it; the flag comes back when it returns, as IRET restores it.
    // Returns how many handlers ran. It runs after every port access, so the
    // usual answer (interrupts off, or no device asking) is found inline.
    int DeliverInterrupts() {
        if (!interruptFlag) return 0;
        if (uartCount_ == 1 && !ports_[withUart_[0]].uart->InterruptRaised()) {
            pic.SetRequests(0);
            return 0;
        }
        return DeliverDue();
    }

    // Waits through the platform for up to hostMs (the machine's wait hook);
    // false when there is no hook or the session is being ended, so that a
    // service waiting for a line gives up instead of spinning.
    bool Wait(int hostMs);

    IoBus bus;
    Pic pic;
    std::array<InterruptHandler, 256> vectors{};
    std::array<SoftwareInterrupt, 256> softwareInterrupts{};
    bool interruptFlag = true;
    void (*waitHook)(int hostMs) = nullptr;
    bool (*endRequested)() = nullptr;

private:
    struct Port {
        std::unique_ptr<HostLine> line;
        std::unique_ptr<UartModel> uart;
        int irq = -1;
    };
    std::uint8_t RequestLines();
    int DeliverDue();
    void NoteUarts();
    std::array<Port, ComPortCount> ports_;
    // The ports with a UART model, so that the look for a request on every
    // register access visits only those.
    std::array<std::uint8_t, ComPortCount> withUart_{};
    int uartCount_ = 0;
};

// The machine the pc.h functions act on (nullptr: none; ports read FFh).
void BindMachine(Machine* machine);
extern Machine* BoundMachineSlot;
inline Machine* BoundMachine() { return BoundMachineSlot; }

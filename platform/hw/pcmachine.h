// One PC: the I/O bus with the interrupt controller and a UART model per
// connected COM port, the interrupt vector table, the interrupt flag and
// the table of software interrupt services. Tests make their own; the
// functions of pc.h act on the machine bound with BindMachine.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/hw/com_ports.h"
#include "platform/hw/iobus.h"
#include "platform/hw/pc.h"
#include "platform/hw/pic.h"
#include "platform/hw/uartmodel.h"

class HostLine;

class Machine {
public:
    Machine();
    // A machine with nothing on its bus, not even the interrupt controller:
    // what the port functions act on while no machine is bound.
    struct Unplugged {};
    explicit Machine(Unplugged);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    ~Machine();

    // Connects COM port com to the line (owned from now on) with a UART
    // model at base / irq (-1: the port's standard ones). False with a
    // one-line message when com, base or irq cannot be used or another
    // device already answers at that address.
    bool AttachLine(int com, std::unique_ptr<HostLine> line, int base, int irq, std::string& error);
    // The line of COM port com, with every byte its UART took already in
    // it: the machine owns the line, and whoever uses it (a pump, a wait, a
    // look at its room or signals) gets it here, after the chip's holding
    // area (UartModel::HoldTransmitBytes) was handed on.
    HostLine* Line(int com) {
        if (holdingUart_ != nullptr) holdingUart_->HandOnHeld();
        return com >= 1 && com <= ComPortCount ? ports_[com - 1].line.get() : nullptr;
    }
    // The line of COM port com for a look that only tells which line it is
    // (a service's state kept per line); nullptr while a UART holds bytes,
    // so that the caller takes Line and nothing goes to the line ahead of them.
    const HostLine* LineWithNothingHeld(int com) const {
        return holdingUart_ == nullptr && com >= 1 && com <= ComPortCount ? ports_[com - 1].line.get() : nullptr;
    }
    UartModel* Uart(int com) const { return com >= 1 && com <= ComPortCount ? ports_[com - 1].uart.get() : nullptr; }

    // Delivers every interrupt that is due: a device requests it, the
    // controller lets it through and the interrupt flag is set. The handler
    // runs with the flag clear and the IRQ in service, as the processor
    // enters it; the flag comes back when it returns, as IRET restores it.
    // Returns how many handlers ran. It runs after every port access, so the
    // usual answer (interrupts off, or no device asking) is found inline:
    // with one UART, after a look that found it quiet, nothing is looked at
    // again until its line receives bytes or its interrupt setting changes.
    // The count is cleared only with one UART, and every attach bumps it, so
    // a count of 0 alone says that nothing can be due.
    int DeliverInterrupts() {
        if (requestsSinceQuiet_ == 0 || !interruptFlag) [[likely]]
            return 0;
        if (uartCount_ == 1 && !fastUart_->InterruptRaised()) {
            pic.SetRequests(0);
            if (fastUart_->RequestsTracked()) requestsSinceQuiet_ = 0;
            return 0;
        }
        return DeliverDue();
    }

    // Whether port is a register of the first attached port's UART (the one
    // a door drives), found without the bus, and which one; every other port
    // goes through the bus. UART ranges never overlap another device, so the
    // answer is the bus's own. Without a UART, fastBase_ lies past every port.
    bool AtFastUart(std::uint16_t port, std::uint16_t& offset) const {
        std::uint32_t at = std::uint32_t{port} - fastBase_;
        offset = static_cast<std::uint16_t>(at);
        return at < UartReg::Count;
    }
    UartModel& FastUart() const { return *fastUart_; }
    // The fast UART when its registers begin at base, else null (ChipPorts).
    UartModel* FastUartAt(std::uint16_t base) const { return fastBase_ == base ? fastUart_ : nullptr; }

    // A port access that no UART's fast path answers: through the bus.
    std::uint8_t BusIn(std::uint16_t port);
    void BusOut(std::uint16_t port, std::uint8_t value);

    // Waits through the platform for up to hostMs (the machine's wait hook);
    // false when there is no hook or the session is being ended, so that a
    // service waiting for a line gives up instead of spinning.
    bool Wait(int hostMs);

    IoBus bus;
    Pic pic;
    std::array<InterruptHandler, 256> vectors{};
    std::array<SoftwareInterrupt, 256> softwareInterrupts{};
    // The AX-DX entry of one service (the FOSSIL's), for IntrAxDx; the
    // vector is -1 while no service has one.
    int axDxVector = -1;
    AxDxSoftwareInterrupt axDxService = nullptr;
    bool interruptFlag = true;
    void (*waitHook)(int hostMs) = nullptr;
    bool (*endRequested)() = nullptr;

private:
    struct Port {
        std::unique_ptr<HostLine> line;
        std::unique_ptr<UartModel> uart;
        int irq = -1;
        std::uint16_t base = 0;
    };
    std::uint8_t RequestLines();
    int DeliverDue();
    void NoteUarts();

    std::array<Port, ComPortCount> ports_;
    // The ports with a UART model, so that the look for a request on every
    // register access visits only those.
    std::array<std::uint8_t, ComPortCount> withUart_{};
    int uartCount_ = 0;
    UartModel* fastUart_ = nullptr;
    // The UART whose transmit holding area may hold bytes (at most one).
    UartModel* holdingUart_ = nullptr;
    static constexpr std::uint32_t NoFastBase = 0x10000;
    std::uint32_t fastBase_ = NoFastBase;
    // Bumped by the UARTs (see UartModel::WatchRequests) and at every attach;
    // cleared by a look that found the only UART quiet. A new machine has
    // not looked.
    std::uint64_t requestsSinceQuiet_ = 1;
};

// The machine the pc.h functions act on (nullptr: none; ports read FFh).
void BindMachine(Machine* machine);
extern Machine* BoundMachineSlot;
inline Machine* BoundMachine() { return BoundMachineSlot; }
// What the port functions and the interrupt flag act on: the bound machine,
// or with none an unplugged one (every port reads FFh, nothing interrupts),
// so that an access needs no test for "no machine".
extern Machine* PortMachineSlot;
inline Machine& PortMachine() { return *PortMachineSlot; }

// The pc.h functions a driver calls for every byte. Interrupts that became
// due are taken after the access, as the processor takes them after the
// instruction.
[[gnu::always_inline]] inline std::uint8_t PortIn(std::uint16_t port) {
    Machine& m = PortMachine();
    std::uint16_t offset;
    std::uint8_t v = m.AtFastUart(port, offset) ? m.FastUart().Read(offset) : m.BusIn(port);
    m.DeliverInterrupts();
    return v;
}

[[gnu::always_inline]] inline void PortOut(std::uint16_t port, std::uint8_t value) {
    Machine& m = PortMachine();
    std::uint16_t offset;
    if (m.AtFastUart(port, offset)) m.FastUart().Write(offset, value);
    else m.BusOut(port, value);
    m.DeliverInterrupts();
}

[[gnu::always_inline]] inline void Intr(std::uint8_t n, Registers& r) {
    Machine* m = BoundMachine();
    if (m == nullptr) return;
    if (SoftwareInterrupt service = m->softwareInterrupts[n]) service(r);
}

// IntrAxDx to a service without an AX-DX entry: the block, through Intr.
std::uint16_t IntrAxDxWithBlock(std::uint8_t n, std::uint16_t ax, std::uint16_t dx);

// With no machine bound, PortMachine is the unplugged one, which never has
// a service (SetSoftwareInterrupt installs only on a bound machine): its
// AX-DX vector matches nothing, so no test for "no machine" is needed here.
[[gnu::always_inline]] inline std::uint16_t IntrAxDx(std::uint8_t n, std::uint16_t ax, std::uint16_t dx) {
    Machine& m = PortMachine();
    if (m.axDxVector == n) return m.axDxService(m, ax, dx);
    return IntrAxDxWithBlock(n, ax, dx);
}

inline ChipPorts::ChipPorts(std::uint16_t base)
    : machine_(&PortMachine()), chip_(machine_->FastUartAt(base)), base_(base) {}

inline void ChipPorts::CheckFound() const {
    assert(machine_ == &PortMachine() && chip_ == machine_->FastUartAt(base_));
}

[[gnu::always_inline]] inline std::uint8_t ChipPorts::In(std::uint16_t reg) {
    CheckFound();
    if (chip_ == nullptr) [[unlikely]]
        return PortIn(static_cast<std::uint16_t>(base_ + reg));
    std::uint8_t v = chip_->Read(reg);
    machine_->DeliverInterrupts();
    return v;
}

[[gnu::always_inline]] inline void ChipPorts::Out(std::uint16_t reg, std::uint8_t value) {
    CheckFound();
    if (chip_ == nullptr) [[unlikely]]
        return PortOut(static_cast<std::uint16_t>(base_ + reg), value);
    chip_->Write(reg, value);
    machine_->DeliverInterrupts();
}

inline void ChipPorts::DisableInterrupts() { machine_->interruptFlag = false; }

[[gnu::always_inline]] inline void ChipPorts::EnableInterrupts() {
    machine_->interruptFlag = true;
    machine_->DeliverInterrupts();
}

inline void DisableInterrupts() { PortMachine().interruptFlag = false; }

[[gnu::always_inline]] inline void EnableInterrupts() {
    Machine& m = PortMachine();
    m.interruptFlag = true;
    m.DeliverInterrupts();
}

// The machine: COM ports on the bus, interrupt delivery, platform waits.
#include "platform/hw/pcmachine.h"

#include "platform/line/line.h"

namespace {

constexpr int MasterIrqCount = 8;
// A handler that never clears its device's request would otherwise be
// entered forever; the rest waits for the next platform call.
constexpr int MaxDeliveriesPerCall = 1024;

std::string Hex(unsigned v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    return s + "h";
}

}  // namespace

Machine::Machine() { bus.Map(PicCommandPort, 2, &pic); }

Machine::Machine(Unplugged) {}

Machine::~Machine() {
    if (BoundMachineSlot == this) BindMachine(nullptr);
    if (holdingUart_ != nullptr) holdingUart_->HandOnHeld();
}

bool Machine::AttachLine(int com, std::unique_ptr<HostLine> line, int base, int irq, std::string& error) {
    if (com < 1 || com > ComPortCount) {
        error = "COM" + std::to_string(com) + " is not a port (1..8)";
        return false;
    }
    if (line == nullptr) {
        error = "no line";
        return false;
    }
    Port& p = ports_[com - 1];
    if (p.uart != nullptr) {
        p.uart->HandOnHeld();
        bus.Unmap(p.uart.get());
    }
    p = Port{};
    NoteUarts();
    if (base < 0) base = ComStandardBase(com);
    if (irq < 0) irq = ComStandardIrq(com);
    if (base > 0xFFFF - (UartReg::Count - 1)) {
        error = "base " + Hex(unsigned(base)) + " is not an I/O address";
        return false;
    }
    if (irq >= MasterIrqCount) {
        error = "irq " + std::to_string(irq) + " is not on the master interrupt controller (0..7)";
        return false;
    }
    auto uart = std::make_unique<UartModel>(line.get());
    uart->WatchRequests(&requestsSinceQuiet_);
    // The machine owns the line and hands it out only through Line.
    uart->HoldTransmitBytes(&holdingUart_);
    if (!bus.Map(static_cast<std::uint16_t>(base), UartReg::Count, uart.get())) {
        error = "another device answers at base " + Hex(unsigned(base));
        return false;
    }
    p.line = std::move(line);
    p.uart = std::move(uart);
    p.irq = irq;
    p.base = static_cast<std::uint16_t>(base);
    NoteUarts();
    return true;
}

void Machine::NoteUarts() {
    ++requestsSinceQuiet_;
    uartCount_ = 0;
    for (int i = 0; i < ComPortCount; ++i)
        if (ports_[i].uart != nullptr) withUart_[uartCount_++] = static_cast<std::uint8_t>(i);
    fastUart_ = uartCount_ > 0 ? ports_[withUart_[0]].uart.get() : nullptr;
    fastBase_ = uartCount_ > 0 ? ports_[withUart_[0]].base : NoFastBase;
}

// Lines sharing an IRQ are wired together: the line is up while any is.
std::uint8_t Machine::RequestLines() {
    std::uint8_t lines = 0;
    for (int i = 0; i < uartCount_; ++i) {
        const Port& p = ports_[withUart_[i]];
        if (p.uart->InterruptRaised()) lines = static_cast<std::uint8_t>(lines | (1u << p.irq));
    }
    return lines;
}

// With the interrupt flag set: the usual answer, no device asking, costs
// one look at each UART's enable and gate bits.
int Machine::DeliverDue() {
    int delivered = 0;
    while (interruptFlag && delivered < MaxDeliveriesPerCall) {
        const std::uint8_t lines = RequestLines();
        pic.SetRequests(lines);
        if (lines == 0) break;
        int irq = pic.NextDue();
        if (irq < 0) break;
        InterruptHandler handler = vectors[pic.Vector(irq)];
        // No handler behind the vector: nothing to enter, the request stays.
        if (handler == nullptr) break;
        pic.Acknowledge(irq);
        interruptFlag = false;
        handler();
        interruptFlag = true;
        ++delivered;
    }
    return delivered;
}

std::uint8_t Machine::BusIn(std::uint16_t port) { return bus.In(port); }

void Machine::BusOut(std::uint16_t port, std::uint8_t value) { bus.Out(port, value); }

bool Machine::Wait(int hostMs) {
    if (holdingUart_ != nullptr) holdingUart_->HandOnHeld();
    if (waitHook == nullptr) return false;
    waitHook(hostMs);
    return endRequested == nullptr || !endRequested();
}

namespace {
Machine UnpluggedMachine{Machine::Unplugged{}};
}  // namespace

Machine* BoundMachineSlot = nullptr;
Machine* PortMachineSlot = &UnpluggedMachine;

void BindMachine(Machine* machine) {
    BoundMachineSlot = machine;
    PortMachineSlot = machine != nullptr ? machine : &UnpluggedMachine;
}

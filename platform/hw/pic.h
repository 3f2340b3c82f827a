// The master 8259 interrupt controller as the PC's BIOS sets it up: IRQ 0
// to 7 on vectors 08h..0Fh, fully nested priority (IRQ 0 highest), command
// port 20h, mask port 21h. Requests are the levels of the devices' lines,
// which the machine hands in before it looks for a due interrupt.
#pragma once

#include <cstdint>

#include "platform/hw/iobus.h"

constexpr std::uint16_t PicCommandPort = 0x20;
constexpr std::uint16_t PicDataPort = 0x21;
constexpr std::uint8_t PicNonSpecificEoi = 0x20;

class Pic : public IoDevice {
public:
    // IRQ 0 (timer), 1 (keyboard), 2 (cascade) and 6 (floppy) open, as DOS
    // runs; the serial and parallel lines masked until a driver opens one.
    static constexpr std::uint8_t StartMask = 0xB8;

    std::uint8_t Read(std::uint16_t offset) override;
    void Write(std::uint16_t offset, std::uint8_t value) override;

    // The request lines (bit n = IRQ n asserted).
    void SetRequests(std::uint8_t lines) { irr_ = lines; }
    // The IRQ to deliver now: requested, unmasked, and no request of the
    // same or higher priority in service; -1 when none.
    int NextDue() const;
    // The processor acknowledges: the IRQ goes in service.
    void Acknowledge(int irq);
    std::uint8_t Vector(int irq) const { return static_cast<std::uint8_t>(vectorBase_ + irq); }

    std::uint8_t Mask() const { return imr_; }
    std::uint8_t InService() const { return isr_; }

private:
    void Command(std::uint8_t value);
    void EndOfInterrupt(std::uint8_t value);
    void InitWord(std::uint8_t value);

    std::uint8_t imr_ = StartMask;
    std::uint8_t isr_ = 0;
    std::uint8_t irr_ = 0;
    std::uint8_t vectorBase_ = 0x08;
    bool readIsr_ = false;  // OCW3: port 20h reads ISR instead of IRR
    // Initialisation: the words still expected at port 21h after ICW1.
    int initStep_ = 0;  // 0 = not initialising, else the next ICW number
    bool needIcw3_ = false, needIcw4_ = false;
};

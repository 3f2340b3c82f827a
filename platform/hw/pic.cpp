// The master 8259: mask, in-service, end of interrupt, initialisation.
#include "platform/hw/pic.h"

namespace {

constexpr std::uint8_t Icw1Bit = 0x10;  // on port 20h: start of initialisation
constexpr std::uint8_t Ocw3Bit = 0x08;  // on port 20h, without ICW1: OCW3
constexpr std::uint8_t Icw1NeedIcw4 = 0x01;
constexpr std::uint8_t Icw1Single = 0x02;  // no slave: no ICW3
constexpr std::uint8_t Ocw3ReadRegister = 0x02;
constexpr std::uint8_t Ocw3SelectIsr = 0x01;

// OCW2 commands (bits 7..5).
constexpr int Ocw2NonSpecificEoi = 1;
constexpr int Ocw2SpecificEoi = 3;
constexpr int Ocw2RotateNonSpecificEoi = 5;
constexpr int Ocw2RotateSpecificEoi = 7;

}  // namespace

std::uint8_t Pic::Read(std::uint16_t offset) {
    if (offset == 1) return imr_;
    return readIsr_ ? isr_ : irr_;
}

void Pic::Write(std::uint16_t offset, std::uint8_t value) {
    if (offset == 0) {
        Command(value);
    } else if (initStep_ != 0) {
        InitWord(value);
    } else {
        imr_ = value;
    }
}

void Pic::Command(std::uint8_t value) {
    if (value & Icw1Bit) {
        // ICW1 resets the controller: mask and in-service cleared, IRR read.
        imr_ = 0;
        isr_ = 0;
        readIsr_ = false;
        needIcw3_ = !(value & Icw1Single);
        needIcw4_ = (value & Icw1NeedIcw4) != 0;
        initStep_ = 2;
        return;
    }
    if (value & Ocw3Bit) {
        if (value & Ocw3ReadRegister) readIsr_ = (value & Ocw3SelectIsr) != 0;
        return;
    }
    EndOfInterrupt(value);
}

// OCW2. Rotation is taken as the plain end of interrupt: priorities stay
// fixed, which is how DOS programs the controller.
void Pic::EndOfInterrupt(std::uint8_t value) {
    int command = value >> 5;
    if (command == Ocw2NonSpecificEoi || command == Ocw2RotateNonSpecificEoi) {
        for (int irq = 0; irq < 8; ++irq) {
            if (isr_ & (1u << irq)) {
                isr_ = static_cast<std::uint8_t>(isr_ & ~(1u << irq));
                return;
            }
        }
    } else if (command == Ocw2SpecificEoi || command == Ocw2RotateSpecificEoi) {
        isr_ = static_cast<std::uint8_t>(isr_ & ~(1u << (value & 7)));
    }
}

// ICW2 sets the vector base; ICW3 (cascade wiring) and ICW4 (mode) are
// taken and change nothing in a single controller in 8086 mode.
void Pic::InitWord(std::uint8_t value) {
    if (initStep_ == 2) {
        vectorBase_ = value & 0xF8;
        initStep_ = needIcw3_ ? 3 : (needIcw4_ ? 4 : 0);
    } else if (initStep_ == 3) {
        initStep_ = needIcw4_ ? 4 : 0;
    } else {
        initStep_ = 0;
    }
}

int Pic::NextDue() const {
    if ((irr_ & ~imr_) == 0) return -1;  // nothing asks that may come through
    for (int irq = 0; irq < 8; ++irq) {
        std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
        if (isr_ & bit) return -1;  // this and every lower priority wait
        if ((irr_ & bit) && !(imr_ & bit)) return irq;
    }
    return -1;
}

void Pic::Acknowledge(int irq) { isr_ = static_cast<std::uint8_t>(isr_ | (1u << (irq & 7))); }

// The 8250/16450 UART as a device on the I/O bus, its line side on a host
// line. The receive register is the head of the line's input: a received
// byte waits there with data-ready set, and reading it lets the next one
// in. Transmit-holding-empty follows the room in the line's send buffer
// (on a machine, the bytes written may wait in the chip and reach the line
// in runs: HoldTransmitBytes); the modem status inputs follow the line's
// signals; DTR and RTS go out to the line; divisor and line control set
// the line's speed and framing.
// No register access makes a system call, except a status read with the
// line's send buffer full, which pumps the line once.
#pragma once

#include <cstdint>

#include "platform/hw/iobus.h"
#include "platform/line/byte_queue.h"
#include "platform/line/line.h"

class StreamLine;

// Register offsets from the base address.
namespace UartReg {
constexpr std::uint16_t Data = 0;             // RBR / THR; divisor low with DLAB
constexpr std::uint16_t InterruptEnable = 1;  // IER; divisor high with DLAB
constexpr std::uint16_t InterruptId = 2;      // IIR (read); FCR of a 16550 (write, no effect)
constexpr std::uint16_t LineControl = 3;
constexpr std::uint16_t ModemControl = 4;
constexpr std::uint16_t LineStatus = 5;
constexpr std::uint16_t ModemStatus = 6;
constexpr std::uint16_t Scratch = 7;
constexpr std::uint16_t Count = 8;
}  // namespace UartReg

namespace UartBit {
constexpr std::uint8_t IerReceived = 0x01, IerTransmit = 0x02, IerLineStatus = 0x04, IerModemStatus = 0x08;
constexpr std::uint8_t IirNone = 0x01, IirLineStatus = 0x06, IirReceived = 0x04, IirTransmit = 0x02,
                       IirModemStatus = 0x00;
constexpr std::uint8_t LcrDlab = 0x80, LcrBreak = 0x40;
constexpr std::uint8_t McrDtr = 0x01, McrRts = 0x02, McrOut1 = 0x04, McrOut2 = 0x08, McrLoop = 0x10;
constexpr std::uint8_t LsrDataReady = 0x01, LsrOverrun = 0x02, LsrErrors = 0x1E, LsrTransmitEmpty = 0x20,
                       LsrShiftEmpty = 0x40;
constexpr std::uint8_t MsrDeltaCts = 0x01, MsrDeltaDsr = 0x02, MsrTrailingRi = 0x04, MsrDeltaDcd = 0x08;
constexpr std::uint8_t MsrCts = 0x10, MsrDsr = 0x20, MsrRi = 0x40, MsrDcd = 0x80;
}  // namespace UartBit

// The crystal of a PC serial port: speed = 115200 / divisor.
constexpr unsigned long UartClock = 115200;

class UartModel final : public IoDevice {
public:
    // The chip as the BBS leaves it to a door: DTR, RTS and OUT2 on, 8N1 at
    // 9600 bits per second, no interrupt enabled.
    explicit UartModel(HostLine* line);

    // The registers a driver touches for every byte it sends (line and
    // modem status, an unchanged modem control, the transmit register) go
    // straight to their own functions; the rest through the register file.
    [[gnu::always_inline]] std::uint8_t Read(std::uint16_t offset) override {
        if (offset == UartReg::LineStatus) return LineStatus();
        if (offset == UartReg::ModemStatus) return ModemStatus();
        return ReadRegister(offset);
    }
    [[gnu::always_inline]] void Write(std::uint16_t offset, std::uint8_t value) override {
        if (offset == UartReg::ModemControl && (value & ModemControlBits) == mcr_) return;
        if (offset == UartReg::Data && !(lcr_ & UartBit::LcrDlab)) return WriteData(value);
        WriteRegister(offset, value);
    }

    // The chip's interrupt output: an enabled source is pending and OUT2,
    // the PC's gate between the chip and the interrupt controller, is on.
    // Asked after every port access: in the driver's usual setting (only
    // received data enabled, on a StreamLine) the answer is one look at the
    // line's input, kept by SetInterruptSetting; otherwise the registers'.
    bool InterruptRaised() {
        if (raiseOnInput_ != nullptr) return !raiseOnInput_->Empty();
        return RaisedByRegisters();
    }
    // The same answer from the registers alone, without the quick look.
    bool RaisedByRegisters() {
        if (!(mcr_ & UartBit::McrOut2) || ier_ == 0) return false;
        if (ier_ == UartBit::IerReceived) return DataReady();
        return PendingSource() != UartBit::IirNone;
    }

    // A counter bumped whenever the interrupt output could rise without a
    // register access (received bytes arrive on the line) or the interrupt
    // setting changes; the machine clears it at a look that found nothing
    // while RequestsTracked, and skips its look while it stays 0.
    void WatchRequests(std::uint64_t* counter);
    // Whether every way the interrupt output can rise bumps that counter:
    // with the gate off or nothing enabled it cannot rise at all; with only
    // received data enabled on a StreamLine it rises only on arrivals. The
    // other sources (transmit room, modem inputs, line errors) are not
    // counted, and such a setting is looked at on every access.
    bool RequestsTracked() const { return raiseOnInput_ != nullptr || !(mcr_ & UartBit::McrOut2) || ier_ == 0; }

    // The transmit holding area: the machine that owns the line lets the
    // chip keep the bytes written to THR and hand them to the line in runs.
    // Held bytes are part of the line as far as anyone can tell: the room
    // answer (THRE) counts them, every register path but the per-byte ones
    // hands them on first, and so must anything else that uses the line
    // (the machine does it in Line). Without this call nothing is held.
    // *holder is the one chip of the machine that may hold bytes now (null:
    // none): a chip that begins to hold hands on the one before it.
    void HoldTransmitBytes(UartModel** holder) { holder_ = holder; }
    // Hands the held bytes to the line; the room after them is asked of the
    // line again at the next status read.
    void HandOnHeld() {
        if (holdLimit_ == 0) return;  // nothing held (heldCount_ <= holdLimit_)
        if (heldCount_ != 0) SendHeld();
        holdLimit_ = 0;
        *holder_ = nullptr;
    }
    // The most bytes ever held at once.
    static constexpr std::uint16_t HoldCapacity = 256;

    // Register state, for tests and for the driver of the machine.
    std::uint8_t ModemControl() const { return mcr_; }
    std::uint8_t LineControl() const { return lcr_; }
    std::uint16_t Divisor() const { return divisor_; }

private:
    static constexpr std::uint8_t ModemControlBits = 0x1F;
    std::uint8_t ReadRegister(std::uint16_t offset);
    void WriteRegister(std::uint16_t offset, std::uint8_t value);
    std::uint8_t ReadData();
    void WriteData(std::uint8_t value);
    std::uint8_t InterruptId();
    std::uint8_t PendingSource();
    void NoteRoom(bool room);
    std::uint8_t LineStatus();
    std::uint8_t ModemStatus();
    void SampleModem();
    std::uint8_t ModemInputs();
    [[gnu::noinline]] std::uint8_t LineModemInputs();
    void WriteLineControl(std::uint8_t value);
    void WriteModemControl(std::uint8_t value);
    bool DataReady() const {
        if (Loopback()) return loopReady_;
        if (received_ != nullptr) return !received_->Empty();
        return line_ != nullptr && line_->InputCount() > 0;
    }
    // The line's buffer calls, without dispatch when it is a StreamLine
    // (every host line the machine opens); line_ is not null here.
    bool LineHasRoom() const;
    void LineSend(std::uint8_t b);
    // Room for the next byte after the held ones: RoomNow without pumping,
    // TransmitRoom pumping once when there is none.
    bool RoomNow() { return heldCount_ < holdLimit_ || RoomFromLine(); }
    bool TransmitRoom();
    [[gnu::noinline]] bool RoomFromLine();
    [[gnu::noinline]] bool PumpForRoom();
    [[gnu::noinline]] void SendHeld();
    bool Loopback() const { return (mcr_ & UartBit::McrLoop) != 0; }

    HostLine* line_;
    StreamLine* stream_;         // line_ as a StreamLine, or null
    const ByteQueue* received_;  // its received bytes, or null
    // received_ while the only interrupt the chip can raise is received
    // data (OUT2 on, IER 01h, no loopback): the driver's usual setting,
    // answered with one look at the line's input.
    const ByteQueue* raiseOnInput_ = nullptr;
    std::uint64_t* requests_ = nullptr;  // see WatchRequests
    // IER and MCR are the chip's interrupt setting, which raiseOnInput_,
    // RequestsTracked and the machine's request counter rest on: they are
    // written here and nowhere else.
    void SetInterruptSetting(std::uint8_t ier, std::uint8_t mcr) {
        ier_ = ier;
        mcr_ = mcr;
        bool onlyReceived = (mcr_ & UartBit::McrOut2) && ier_ == UartBit::IerReceived && !Loopback();
        raiseOnInput_ = onlyReceived ? received_ : nullptr;
        if (requests_ != nullptr) ++*requests_;
    }
    std::uint8_t ier_ = 0;
    std::uint8_t lcr_ = 0x03;
    std::uint8_t mcr_ = UartBit::McrDtr | UartBit::McrRts | UartBit::McrOut2;
    std::uint8_t scr_ = 0;
    std::uint16_t divisor_ = 12;
    std::uint8_t lastRbr_ = 0;      // what RBR shows when nothing waits
    std::uint8_t lsrErrors_ = 0;    // overrun etc., cleared by reading LSR
    bool transmitPending_ = false;  // THRE interrupt not yet acknowledged
    bool roomLast_ = true;          // the line had room at the last look
    std::uint8_t msrLast_ = 0;      // modem inputs at the last MSR read
    bool msrSampled_ = false;
    std::uint8_t msrDelta_ = 0;  // delta bits not yet read
    // The transmit holding area (HoldTransmitBytes). holdLimit_ is how many
    // bytes it may hold with THRE still on; RoomFromLine sets it from the
    // line's room right after handing on what was held, and every hand-on
    // clears it; *holder_ is this chip exactly while holdLimit_ is not 0.
    // While heldCount_ < holdLimit_ the room answer is known without asking
    // the line. It stays 0 in loopback, on a line that is no StreamLine or
    // is not on without modem signals, and until the chip has sent its first
    // byte itself (which settles the line's character set, and with it the
    // room a byte takes).
    UartModel** holder_ = nullptr;
    bool sentDirect_ = false;
    std::uint16_t heldCount_ = 0;
    std::uint16_t holdLimit_ = 0;
    std::uint8_t held_[HoldCapacity];
    // The loopback path holds its byte in the chip itself.
    bool loopReady_ = false;
    std::uint8_t loopByte_ = 0;
    // Speed and framing last handed to the line; the line is configured once
    // a divisor has been programmed and DLAB cleared.
    bool divisorWritten_ = false;
    bool configured_ = false;
    std::uint16_t configuredDivisor_ = 0;
    std::uint8_t configuredFraming_ = 0;
};

// Line settings the line control register encodes.
struct UartFraming {
    int dataBits;
    char parity;  // 'N', 'O', 'E', 'M' (stick mark), 'S' (stick space)
    int stopBits;
};
UartFraming UartDecodeFraming(std::uint8_t lineControl);
// Speed for a divisor (0 counts as 65536, as the chip does).
unsigned long UartSpeed(std::uint16_t divisor);

#include "platform/hw/uartmodel_hot.h"  // the inline hot registers

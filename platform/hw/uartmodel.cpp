// The 8250/16450 UART model: register file and line side.
#include "platform/hw/uartmodel.h"

#include <algorithm>

#include "platform/line/line.h"
#include "platform/line/stream_line.h"

using namespace UartBit;

static_assert(LineInput::Cts == MsrCts && LineInput::Dsr == MsrDsr && LineInput::Ring == MsrRi &&
              LineInput::Carrier == MsrDcd);

namespace {

constexpr std::uint8_t FramingBits = 0x3F;  // word length, stop bits, parity

}  // namespace

UartFraming UartDecodeFraming(std::uint8_t lcr) {
    UartFraming f{};
    f.dataBits = 5 + (lcr & 0x03);
    f.stopBits = (lcr & 0x04) ? 2 : 1;
    if (!(lcr & 0x08)) {
        f.parity = 'N';
    } else if (lcr & 0x20) {
        f.parity = (lcr & 0x10) ? 'S' : 'M';  // stick parity: even select gives space
    } else {
        f.parity = (lcr & 0x10) ? 'E' : 'O';
    }
    return f;
}

unsigned long UartSpeed(std::uint16_t divisor) {
    unsigned long d = divisor == 0 ? 0x10000UL : divisor;
    unsigned long speed = UartClock / d;
    return speed == 0 ? 1 : speed;
}

UartModel::UartModel(HostLine* line)
    : line_(line),
      stream_(dynamic_cast<StreamLine*>(line)),
      received_(stream_ != nullptr ? &stream_->ReceivedBytes() : nullptr) {}

void UartModel::WatchRequests(std::uint64_t* counter) {
    requests_ = counter;
    if (stream_ != nullptr) stream_->CountArrivalsIn(counter);
}

// The room after the held bytes, from the line itself: what was held goes
// to the line first. With room, on a line that is on without modem signals
// and was last sampled so, the chip holds from now on. Until the next
// hand-on nothing but the chip uses the line (the machine hands it out only
// after HandOnHeld), and the chip only adds the bytes it holds: so the
// line's inputs stay what that sample found (the modem status read answers
// from it), the room goes down only by what is held, and the room noted
// for the transmit interrupt stays "room". The holding limit
// is set from the line's room S (SendRoom: the bytes it takes before it
// must pump). A byte spends
// at most one step of S, except that the first byte after a CR (its NUL)
// or the last byte of a clear screen for a UTF-8 caller (the cursor home
// after it) may spend one wire byte more, once, the step before it having
// spent less. So after S - 2 bytes of any kind at least one step is left,
// which is THRE on; the limit keeps one more in hand.
constexpr std::size_t HoldMargin = 3;

bool UartModel::RoomFromLine() {
    HandOnHeld();
    if (!LineHasRoom()) return false;
    constexpr std::uint8_t OnInputs = MsrCts | MsrDsr | MsrDcd;
    if (holder_ == nullptr || !sentDirect_ || stream_ == nullptr || Loopback() || !stream_->OnWithoutModem() ||
        !msrSampled_ || msrLast_ != OnInputs)
        return true;
    std::size_t room = stream_->SendRoom();
    if (room <= HoldMargin) return true;
    if (*holder_ != nullptr) (*holder_)->HandOnHeld();
    holdLimit_ = static_cast<std::uint16_t>(std::min<std::size_t>(HoldCapacity, room - HoldMargin));
    *holder_ = this;
    // Noted here once, so that the status reads while holding need not.
    NoteRoom(true);
    return true;
}

bool UartModel::PumpForRoom() {
    line_->Pump();
    return RoomFromLine();
}

void UartModel::SendHeld() {
    std::uint16_t n = heldCount_;
    heldCount_ = 0;
    line_->Send(held_, n);
}

std::uint8_t UartModel::LineModemInputs() {
    // A line's signals may depend on what it was sent (a listening line's
    // carrier once the door has sent).
    HandOnHeld();
    return line_->ModemInputs();
}

// The registers other than the per-byte ones: each may change or reveal
// what the line was given, so the held bytes go to the line first.
std::uint8_t UartModel::ReadRegister(std::uint16_t offset) {
    HandOnHeld();
    bool dlab = (lcr_ & LcrDlab) != 0;
    switch (offset) {
    case UartReg::Data: return dlab ? static_cast<std::uint8_t>(divisor_ & 0xFF) : ReadData();
    case UartReg::InterruptEnable: return dlab ? static_cast<std::uint8_t>(divisor_ >> 8) : ier_;
    case UartReg::InterruptId: return InterruptId();
    case UartReg::LineControl: return lcr_;
    case UartReg::ModemControl: return mcr_;
    case UartReg::LineStatus: return LineStatus();
    case UartReg::ModemStatus: return ModemStatus();
    case UartReg::Scratch: return scr_;
    default: return UnmappedPortValue;
    }
}

void UartModel::WriteRegister(std::uint16_t offset, std::uint8_t value) {
    HandOnHeld();
    bool dlab = (lcr_ & LcrDlab) != 0;
    switch (offset) {
    case UartReg::Data:
        if (dlab) {
            divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
            divisorWritten_ = true;
        } else {
            WriteData(value);
        }
        break;
    case UartReg::InterruptEnable:
        if (dlab) {
            divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
            divisorWritten_ = true;
        } else {
            // Enabling the transmit interrupt with the register empty
            // raises it at once, as the 8250 does.
            if ((value & IerTransmit) && !(ier_ & IerTransmit) && TransmitRoom()) transmitPending_ = true;
            SetInterruptSetting(value & 0x0F, mcr_);
        }
        break;
    case UartReg::LineControl: WriteLineControl(value); break;
    case UartReg::ModemControl: WriteModemControl(value); break;
    case UartReg::Scratch: scr_ = value; break;
    default:  // IIR is read-only; a 16450 has no FIFO control
        break;
    }
}

std::uint8_t UartModel::ReadData() {
    if (Loopback()) {
        if (loopReady_) lastRbr_ = loopByte_;
        loopReady_ = false;
        return lastRbr_;
    }
    if (line_ != nullptr) {
        int b = line_->ReadInput();
        if (b >= 0) lastRbr_ = static_cast<std::uint8_t>(b);
    }
    return lastRbr_;
}

// The pending source of highest priority: line status, received data,
// transmit holding empty, modem status.
std::uint8_t UartModel::PendingSource() {
    if ((ier_ & IerLineStatus) && (lsrErrors_ & LsrErrors)) return IirLineStatus;
    if ((ier_ & IerReceived) && DataReady()) return IirReceived;
    if (ier_ & IerTransmit) {
        if (line_ != nullptr && !Loopback()) NoteRoom(RoomNow());
        if (transmitPending_) return IirTransmit;
    }
    if (ier_ & IerModemStatus) {
        // Only a driver that asks for modem interrupts has the inputs
        // watched between its reads of the modem status.
        SampleModem();
        if (msrDelta_ & 0x0F) return IirModemStatus;
    }
    return IirNone;
}

std::uint8_t UartModel::InterruptId() {
    std::uint8_t id = PendingSource();
    // Reading the identification acknowledges a transmit interrupt.
    if (id == IirTransmit) transmitPending_ = false;
    return id;
}

void UartModel::WriteLineControl(std::uint8_t value) {
    lcr_ = value;
    if (value & LcrDlab) return;
    // The line takes speed and framing once the divisor has been set; a
    // later change of either is handed on, an unchanged one is not.
    if (!divisorWritten_ || line_ == nullptr) return;
    std::uint8_t framing = value & FramingBits;
    if (configured_ && divisor_ == configuredDivisor_ && framing == configuredFraming_) return;
    configured_ = true;
    configuredDivisor_ = divisor_;
    configuredFraming_ = framing;
    UartFraming f = UartDecodeFraming(value);
    line_->Configure(UartSpeed(divisor_), f.dataBits, f.parity, f.stopBits);
}

void UartModel::WriteModemControl(std::uint8_t value) {
    value &= ModemControlBits;
    // The driver rewrites the same value before every byte it sends.
    if (value == mcr_) return;
    // In loopback the outputs to the modem are held inactive.
    auto out = [](std::uint8_t mcr, std::uint8_t bit) { return (mcr & bit) && !(mcr & McrLoop); };
    bool dtrWas = out(mcr_, McrDtr), rtsWas = out(mcr_, McrRts);
    SetInterruptSetting(ier_, value);
    bool dtr = out(mcr_, McrDtr), rts = out(mcr_, McrRts);
    if (line_ == nullptr) return;
    if (dtr != dtrWas) line_->SetDtr(dtr);
    if (rts != rtsWas) line_->SetRts(rts);
}

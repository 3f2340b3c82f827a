// The registers a driver touches for every byte it sends (line status,
// modem status, the transmit register) with the line calls behind them,
// inline so that a driver's access reaches them without a call. Part of
// uartmodel.h; the rest of the model is in uartmodel.cpp.
#pragma once

#include "platform/hw/uartmodel.h"
#include "platform/line/stream_line.h"

[[gnu::always_inline]] inline bool UartModel::LineHasRoom() const {
    return stream_ != nullptr ? stream_->HasSendRoom() : line_->SendRoom() > 0;
}

[[gnu::always_inline]] inline void UartModel::LineSend(std::uint8_t b) {
    if (stream_ != nullptr) stream_->SendByte(b);
    else line_->Send(&b, 1);
}

// Room in the line's send buffer after the held bytes. A full buffer is
// pumped once before the chip reports it busy, so a driver polling this bit
// always makes progress as fast as the host takes the bytes.
[[gnu::always_inline]] inline bool UartModel::TransmitRoom() {
    if (heldCount_ < holdLimit_) return true;
    if (Loopback() || line_ == nullptr) return true;
    return RoomFromLine() || PumpForRoom();
}

[[gnu::always_inline]] inline void UartModel::NoteRoom(bool room) {
    if (room && !roomLast_) transmitPending_ = true;
    roomLast_ = room;
}

[[gnu::always_inline]] inline void UartModel::WriteData(std::uint8_t value) {
    // The usual byte: into the holding area, with room after it known.
    if (heldCount_ < holdLimit_) {
        held_[heldCount_++] = value;
        transmitPending_ = true;
        roomLast_ = true;
        return;
    }
    transmitPending_ = false;
    if (Loopback()) {
        // A byte arriving while the last one is unread overruns it.
        if (loopReady_) lsrErrors_ |= UartBit::LsrOverrun;
        loopByte_ = value;
        loopReady_ = true;
    } else if (line_ != nullptr) {
        HandOnHeld();
        LineSend(value);
        sentDirect_ = true;
    }
    bool room = TransmitRoom();
    // The byte moves on at once, so the holding register is empty again.
    if (room) transmitPending_ = true;
    roomLast_ = room;
}

[[gnu::always_inline]] inline std::uint8_t UartModel::LineStatus() {
    std::uint8_t v = lsrErrors_;
    lsrErrors_ = 0;
    // While the chip holds, the room is known and noted, and the received
    // bytes are the StreamLine's (RoomFromLine).
    if (heldCount_ < holdLimit_) {
        if (!received_->Empty()) v |= UartBit::LsrDataReady;
        return v | UartBit::LsrTransmitEmpty | UartBit::LsrShiftEmpty;
    }
    if (DataReady()) v |= UartBit::LsrDataReady;
    bool room = TransmitRoom();
    NoteRoom(room);
    if (room) v |= UartBit::LsrTransmitEmpty | UartBit::LsrShiftEmpty;
    return v;
}

// CTS, DSR, RI, DCD in the upper nibble (where the line's LineInput bits
// are); in loopback they are RTS, DTR, OUT1 and OUT2.
[[gnu::always_inline]] inline std::uint8_t UartModel::ModemInputs() {
    std::uint8_t v = 0;
    if (Loopback()) {
        if (mcr_ & UartBit::McrRts) v |= UartBit::MsrCts;
        if (mcr_ & UartBit::McrDtr) v |= UartBit::MsrDsr;
        if (mcr_ & UartBit::McrOut1) v |= UartBit::MsrRi;
        if (mcr_ & UartBit::McrOut2) v |= UartBit::MsrDcd;
        return v;
    }
    if (line_ == nullptr) return 0;
    if (stream_ != nullptr && stream_->OnWithoutModem()) return UartBit::MsrCts | UartBit::MsrDsr | UartBit::MsrDcd;
    return LineModemInputs();
}

// Changes of the modem inputs since the last look latch the delta bits.
[[gnu::always_inline]] inline void UartModel::SampleModem() {
    std::uint8_t now = ModemInputs();
    if (msrSampled_ && now != msrLast_) {
        std::uint8_t changed = now ^ msrLast_;
        if (changed & UartBit::MsrCts) msrDelta_ |= UartBit::MsrDeltaCts;
        if (changed & UartBit::MsrDsr) msrDelta_ |= UartBit::MsrDeltaDsr;
        if ((msrLast_ & UartBit::MsrRi) && !(now & UartBit::MsrRi)) msrDelta_ |= UartBit::MsrTrailingRi;
        if (changed & UartBit::MsrDcd) msrDelta_ |= UartBit::MsrDeltaDcd;
    }
    msrSampled_ = true;
    msrLast_ = now;
}

[[gnu::always_inline]] inline std::uint8_t UartModel::ModemStatus() {
    // While the chip holds bytes, the line's inputs are still what the
    // last sample found (RoomFromLine).
    if (holdLimit_ == 0) SampleModem();
    std::uint8_t v = msrLast_ | msrDelta_;
    msrDelta_ = 0;
    return v;
}

// Interrupt 14h: the FOSSIL functions over the host lines. Output goes into
// the line's send buffer; received bytes pass through the driver's own
// receive buffer, where the caller's XON and XOFF are taken out and hold or
// release output, as a FOSSIL's receive interrupt does. Waiting functions
// wait through the platform so that a full line, a held output or an idle
// caller costs no CPU.
#include "platform/fossil/fossilservice.h"

#include <array>
#include <cassert>

#include "platform/hw/pc.h"
#include "platform/hw/pcmachine.h"
#include "platform/line/byte_queue.h"
#include "platform/line/line.h"
#include "platform/line/stream_line.h"

namespace {

// Function 00h speed codes, bits 7..5 of AL.
constexpr unsigned long CodeSpeeds[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

// Status bits of functions 00h, 01h and 03h.
constexpr std::uint16_t StatusDataReady = 0x0100;  // AH bit 0: RDA
constexpr std::uint16_t StatusRoom = 0x2000;       // AH bit 5: THRE, room in the output buffer
constexpr std::uint16_t StatusEmpty = 0x4000;      // AH bit 6: TSRE
constexpr std::uint16_t StatusAlways = 0x0008;     // AL bit 3, set by every FOSSIL
constexpr std::uint16_t StatusCarrier = 0x0080;    // AL bit 7: DCD
constexpr std::uint16_t StatusTimeout = 0x8000;    // AH bit 7: gave up waiting

constexpr std::uint16_t NothingWaiting = 0xFFFF;
// How long one platform wait of a waiting function lasts at most.
constexpr int WaitStepMs = 100;

constexpr std::uint8_t Xon = 0x11;
constexpr std::uint8_t Xoff = 0x13;
constexpr std::size_t ReceiveCapacity = 8 * 1024;

// The driver's state for one port: received bytes with XON and XOFF taken
// out, and whether the caller's XOFF holds output. It belongs to the line
// it was filled from and starts afresh with another line. (Aligned so that
// the quick send finds a port's state with a shift.)
//
// Two facts are kept for the quick send, each set in one place: the quick
// stream (NoteQuick, after every change of the hold or the line) and the
// status it answers (NoteReceived, after every change of the received
// bytes, which change only through Receive, TakeByte and ClearReceived).
struct alignas(128) PortState {
    HostLine* line = nullptr;
    // The line as a StreamLine (every line the machine opens), whose buffer
    // calls need no dispatch; null for other lines.
    StreamLine* stream = nullptr;
    // The stream for the quick send: a line without modem signals while
    // output is not held; null otherwise. Set only by Hold and Bind.
    StreamLine* quick = nullptr;
    // The status a send answers with carrier on and room left: the fixed
    // bits, and data ready while a received byte waits. Set only by
    // NoteReceived.
    std::uint16_t quickStatus = QuickStatusBits;
    bool outputHeld = false;

    const ByteQueue& Received() const { return received_; }
    void Receive(std::uint8_t b) {
        received_.Push(b);
        NoteReceived();
    }
    int TakeByte() {
        int b = received_.Pop();
        NoteReceived();
        return b;
    }
    void ClearReceived() {
        received_.Clear();
        NoteReceived();
    }
    // What builds with assertions check at every quick send.
    bool QuickStatusHolds() const {
        return quickStatus == (QuickStatusBits | (received_.Empty() ? 0 : StatusDataReady));
    }
    void Hold(bool held) {
        outputHeld = held;
        NoteQuick();
    }
    void Bind(HostLine* to) {
        ClearReceived();
        line = to;
        stream = dynamic_cast<StreamLine*>(to);
        Hold(false);
    }

private:
    static constexpr std::uint16_t QuickStatusBits = StatusAlways | StatusRoom | StatusEmpty | StatusCarrier;
    ByteQueue received_{ReceiveCapacity};
    void NoteQuick() { quick = stream != nullptr && stream->WithoutModemSignals() && !outputHeld ? stream : nullptr; }
    void NoteReceived() { quickStatus = QuickStatusBits | (received_.Empty() ? 0 : StatusDataReady); }
};
std::array<PortState, ComPortCount> Ports;

// Moves every byte the line has received into the driver's buffer (while
// it has room): XOFF holds output, XON and any other byte release it, as
// the UART driver handles them. Line is HostLine or StreamLine.
template <class Line>
[[gnu::noinline]] void TakeArrivals(Line& line, PortState& state) {
    while (line.InputCount() > 0 && state.Received().Room() > 0) {
        int b = line.ReadInput();
        if (b < 0) break;
        state.Hold(b == Xoff);
        if (b != Xon && b != Xoff) state.Receive(static_cast<std::uint8_t>(b));
    }
}

// Usually nothing has arrived since the last call.
template <class Line>
void TakeReceived(Line& line, PortState& state) {
    if (line.InputCount() > 0) TakeArrivals(line, state);
}

// The state of the port in DX, tied to its line; null where no line is.
PortState* StateOf(const Registers& r) {
    Machine* m = BoundMachine();
    if (m == nullptr || r.dx >= ComPortCount) return nullptr;
    HostLine* line = m->Line(r.dx + 1);
    if (line == nullptr) return nullptr;
    PortState& state = Ports[r.dx];
    if (state.line != line) state.Bind(line);
    return &state;
}

bool WaitStep() {
    Machine* m = BoundMachine();
    return m != nullptr && m->Wait(WaitStepMs);
}

template <class Line>
bool HasRoom(Line& line) {
    if (line.SendRoom() > 0) return true;
    line.Pump();
    return line.SendRoom() > 0;
}

// The carrier, on a StreamLine without modem signals without asking it.
bool CarrierOf(HostLine& line) { return line.Carrier(); }
bool CarrierOf(StreamLine& line) { return line.OnWithoutModem() || line.Carrier(); }

template <class Line>
std::uint16_t Status(Line& line, const PortState& state) {
    std::uint16_t s = StatusAlways;
    if (!state.Received().Empty()) s |= StatusDataReady;
    // The line tells room, not emptiness: both bits follow the room.
    if (HasRoom(line)) s |= StatusRoom | StatusEmpty;
    if (CarrierOf(line)) s |= StatusCarrier;
    return s;
}

void SetLineParameters(HostLine& line, std::uint8_t code) {
    int dataBits = 5 + (code & 0x03);
    int stopBits = (code & 0x04) ? 2 : 1;
    char parity = 'N';
    switch ((code >> 3) & 0x03) {
    case 1: parity = 'O'; break;
    case 3: parity = 'E'; break;
    default: break;  // 00 and 10 are no parity
    }
    line.Configure(FossilCodeSpeed(code), dataBits, parity, stopBits);
}

// Function 01h: waits while the caller's XOFF holds output and for room,
// as long as the caller is there; a line that lost its caller takes the
// byte (and drops it), as a FOSSIL does. Nothing is dropped while the
// caller is there: the session being ended is the only other way out.
template <class Line>
[[gnu::noinline]] void SendWaiting(Line& line, PortState& state, std::uint8_t b) {
    while ((state.outputHeld || !HasRoom(line)) && line.Carrier()) {
        if (!WaitStep()) break;
        TakeReceived(line, state);
    }
    line.Send(&b, 1);
}

template <class Line>
void SendChar(Line& line, PortState& state, std::uint8_t b) {
    if (!state.outputHeld && line.TrySend(b)) return;  // room now: the usual case
    SendWaiting(line, state, b);
}

// Function 02h: waits for a byte; with the caller gone or the session
// being ended it gives up with the timeout bit, instead of hanging.
std::uint16_t ReceiveChar(HostLine& line, PortState& state) {
    for (;;) {
        int b = state.TakeByte();
        if (b >= 0) return static_cast<std::uint16_t>(b);
        if (!line.Carrier() || !WaitStep()) return StatusTimeout;
        TakeReceived(line, state);
    }
}

void PurgeInput(HostLine& line, PortState& state) {
    do {
        state.ClearReceived();
        TakeReceived(line, state);
    } while (!state.Received().Empty());
}

// Function 01h, the call made for every character sent: on a StreamLine
// without dispatch.
template <class Line>
void SendFunction(Line& line, PortState& state, Registers& r) {
    TakeReceived(line, state);
    SendChar(line, state, r.al());
    r.ax = Status(line, state);
}

// Every function but 01h.
[[gnu::noinline]] void OtherFunction(PortState& state, Registers& r) {
    HostLine* line = state.line;
    TakeReceived(*line, state);
    switch (r.ah()) {
    case 0x00:
        SetLineParameters(*line, r.al());
        r.ax = Status(*line, state);
        break;
    case 0x02: r.ax = ReceiveChar(*line, state); break;
    case 0x03:  // the kit's carrier check, made between texts
        r.ax = state.stream != nullptr ? Status(*state.stream, state) : Status(*line, state);
        break;
    case 0x04:
        // Activating the port raises DTR, as the FOSSIL interface has it.
        line->SetDtr(true);
        r.ax = FossilSignature;
        r.set_bh(FossilRevision);
        r.set_bl(FossilHighestFunction);
        break;
    case 0x05:
        // Deactivation leaves DTR and the line as they are.
        break;
    case 0x06: line->SetDtr(r.al() != 0); break;
    case 0x08: line->Drain(); break;
    case 0x0A: PurgeInput(*line, state); break;
    case 0x0C: {
        int b = state.Received().Front();
        r.ax = b < 0 ? NothingWaiting : static_cast<std::uint16_t>(b);
        break;
    }
    default: break;
    }
}

// Function 01h on any line, in every case.
[[gnu::noinline]] void SendFunctionAnyCase(PortState& state, Registers& r) {
    if (state.stream != nullptr) SendFunction(*state.stream, state, r);
    else SendFunction(*state.line, state, r);
}

// Every call the quick send does not take: the port's state, then the function.
[[gnu::noinline]] void GeneralCall(Registers& r) {
    PortState* port = StateOf(r);
    if (port == nullptr) return;
    if (r.ah() != 0x01) return OtherFunction(*port, r);
    SendFunctionAnyCase(*port, r);
}

// Function 01h in the usual case, without the register block and without
// any call: the port's state tied to the machine's line (with no UART
// holding bytes for it), a line without modem signals with its caller on,
// nothing received to take in, output not held, a byte that goes on the
// wire as it is with room left after it. AX after it is then the general
// path's status without asking: carrier on, room left. -1, with nothing
// done, in any other case.
[[gnu::always_inline]] inline int QuickSend(Machine& m, std::uint16_t ax, std::uint16_t dx) {
    if ((ax & 0xFF00) != 0x0100 || dx >= ComPortCount) return -1;
    PortState& state = Ports[dx];
    StreamLine* line = state.quick;
    // A quick stream is the state's line (Bind).
    if (line == nullptr || m.LineWithNothingHeld(dx + 1) != line || line->InputCount() > 0 ||
        !line->SendAsIsWithCaller(static_cast<std::uint8_t>(ax)))
        return -1;
    assert(line->SendRoom() > 0 && line->OnWithoutModem() && state.QuickStatusHolds());
    return state.quickStatus;
}

// A call with a cleared block but for AX and DX, taken by the general path.
[[gnu::noinline]] std::uint16_t GeneralAxDxCall(std::uint16_t ax, std::uint16_t dx) {
    Registers r{};
    r.ax = ax;
    r.dx = dx;
    GeneralCall(r);
    return r.ax;
}

}  // namespace

unsigned long FossilCodeSpeed(std::uint8_t lineCode) { return CodeSpeeds[lineCode >> 5]; }

void InstallFossilService() {
    for (PortState& p : Ports) p.Bind(nullptr);
    SetSoftwareInterrupt(0x14, FossilServiceInterrupt, FossilAxDxCall);
}

std::uint16_t FossilAxDxCall(Machine& m, std::uint16_t ax, std::uint16_t dx) {
    int quick = QuickSend(m, ax, dx);
    return quick >= 0 ? static_cast<std::uint16_t>(quick) : GeneralAxDxCall(ax, dx);
}

void FossilServiceInterrupt(Registers& r) {
    Machine* m = BoundMachine();
    int quick = m != nullptr ? QuickSend(*m, r.ax, r.dx) : -1;
    if (quick >= 0) r.ax = static_cast<std::uint16_t>(quick);
    else GeneralCall(r);
}

// Interrupt 14h: the FOSSIL functions over the host lines. The driver's
// buffers are the line's own; waiting functions wait through the platform
// so that a full line or an idle caller costs no CPU.
#include "platform/fossil/fossilservice.h"

#include "platform/hw/pc.h"
#include "platform/hw/pcmachine.h"
#include "platform/line/line.h"

namespace {

// Function 00h speed codes, bits 7..5 of AL.
constexpr unsigned long CodeSpeeds[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

// Status bits of functions 00h, 01h and 03h.
constexpr std::uint16_t StatusDataReady = 0x0100;   // AH bit 0: RDA
constexpr std::uint16_t StatusRoom = 0x2000;        // AH bit 5: THRE, room in the output buffer
constexpr std::uint16_t StatusEmpty = 0x4000;       // AH bit 6: TSRE
constexpr std::uint16_t StatusAlways = 0x0008;      // AL bit 3, set by every FOSSIL
constexpr std::uint16_t StatusCarrier = 0x0080;     // AL bit 7: DCD
constexpr std::uint16_t StatusTimeout = 0x8000;     // AH bit 7: gave up waiting

constexpr std::uint16_t NothingWaiting = 0xFFFF;
// How long one platform wait of a waiting function lasts at most.
constexpr int WaitStepMs = 100;

HostLine* PortLine(const Registers& r) {
    Machine* m = BoundMachine();
    if (m == nullptr || r.dx >= ComPortCount) return nullptr;
    return m->Line(r.dx + 1);
}

bool WaitStep() {
    Machine* m = BoundMachine();
    return m != nullptr && m->Wait(WaitStepMs);
}

bool HasRoom(HostLine& line) {
    if (line.SendRoom() > 0) return true;
    line.Pump();
    return line.SendRoom() > 0;
}

std::uint16_t Status(HostLine& line) {
    std::uint16_t s = StatusAlways;
    if (line.InputCount() > 0) s |= StatusDataReady;
    // The line tells room, not emptiness: both bits follow the room.
    if (HasRoom(line)) s |= StatusRoom | StatusEmpty;
    if (line.Carrier()) s |= StatusCarrier;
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

// Function 01h: waits for room while the caller is there; a line that
// lost its caller takes the byte (and drops it), as a FOSSIL does.
void SendChar(HostLine& line, std::uint8_t b) {
    if (line.TrySend(b)) return;  // room now: the usual case
    while (!HasRoom(line) && line.Carrier()) {
        if (!WaitStep()) break;
    }
    line.Send(&b, 1);
}

// Function 02h: waits for a byte; with the caller gone or the session
// being ended it gives up with the timeout bit, instead of hanging.
std::uint16_t ReceiveChar(HostLine& line) {
    for (;;) {
        int b = line.ReadInput();
        if (b >= 0) return static_cast<std::uint16_t>(b);
        if (!line.Carrier() || !WaitStep()) return StatusTimeout;
    }
}

void PurgeInput(HostLine& line) {
    while (line.ReadInput() >= 0) {
    }
}

}  // namespace

unsigned long FossilCodeSpeed(std::uint8_t lineCode) { return CodeSpeeds[lineCode >> 5]; }

void InstallFossilService() { SetSoftwareInterrupt(0x14, FossilServiceInterrupt); }

void FossilServiceInterrupt(Registers& r) {
    HostLine* line = PortLine(r);
    if (line == nullptr) return;
    switch (r.ah()) {
    case 0x00:
        SetLineParameters(*line, r.al());
        r.ax = Status(*line);
        break;
    case 0x01:
        SendChar(*line, r.al());
        r.ax = Status(*line);
        break;
    case 0x02:
        r.ax = ReceiveChar(*line);
        break;
    case 0x03:
        r.ax = Status(*line);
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
    case 0x06:
        line->SetDtr(r.al() != 0);
        break;
    case 0x08:
        line->Drain();
        break;
    case 0x0A:
        PurgeInput(*line);
        break;
    case 0x0C: {
        int b = line->PeekInput();
        r.ax = b < 0 ? NothingWaiting : static_cast<std::uint16_t>(b);
        break;
    }
    default:
        break;
    }
}

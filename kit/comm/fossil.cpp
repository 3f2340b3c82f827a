// The FOSSIL driver layer: one interrupt 14h call per operation, plus the
// presence check and the escalating hang-up.
#include "kit/comm/fossil.h"

#include <string>

#include "kit/session/startup.h"
#include "kit/util/text.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"
#include "platform/hw/pc.h"
#include "platform/machine/machine.h"

namespace {

constexpr std::uint8_t FossilInterrupt = 0x14;
constexpr std::uint8_t FnSetLine = 0x00;
constexpr std::uint8_t FnSend = 0x01;
constexpr std::uint8_t FnReceive = 0x02;
constexpr std::uint8_t FnStatus = 0x03;
constexpr std::uint8_t FnActivate = 0x04;
constexpr std::uint8_t FnDtr = 0x06;
constexpr std::uint8_t FnFlushOutput = 0x08;
constexpr std::uint8_t FnPeek = 0x0C;

constexpr std::uint16_t FossilSignature = 0x1954;
constexpr std::uint16_t NothingWaiting = 0xFFFF;
constexpr std::uint8_t StatusCarrier = 0x80;

constexpr int DtrDropMs = 600;
constexpr int ModemCommandMs = 3000;
constexpr int HangUpTries = 3;

struct SpeedCode {
    unsigned long speed;
    std::uint8_t code;  // bits 7..5 of AL
};
constexpr SpeedCode SpeedCodes[] = {
    {100, 0x00}, {150, 0x20}, {300, 0x40}, {600, 0x60}, {1200, 0x80}, {2400, 0xA0}, {4800, 0xC0}, {9600, 0xE0},
};

// One call with a register block cleared before it: AH function, AL data,
// DX the FOSSIL port (COM1 = 0).
Registers Call(int port, std::uint8_t function, std::uint8_t data = 0) {
    Registers r{};
    r.set_ah(function);
    r.set_al(data);
    r.dx = static_cast<std::uint16_t>(port - 1);
    Intr(FossilInterrupt, r);
    return r;
}

// The call made for every character sent: AX and DX are all it uses, so it
// goes without a block to the service's AX-DX entry (the same call to a
// service without one).
[[gnu::always_inline]] inline void SendCall(int port, std::uint8_t b) {
    IntrAxDx(FossilInterrupt, static_cast<std::uint16_t>(FnSend << 8 | b), static_cast<std::uint16_t>(port - 1));
}

}  // namespace

std::uint8_t FossilLineCode(unsigned long speed, int dataBits, char parity, int stopBits) {
    std::uint8_t al = 0;  // any other speed: code 000
    for (const SpeedCode& s : SpeedCodes)
        if (s.speed == speed) al = s.code;
    if (dataBits >= 5 && dataBits <= 8) al += static_cast<std::uint8_t>(dataBits - 5);
    if (parity == 'O' || parity == 'o') al += 0x08;
    if (parity == 'E' || parity == 'e') al += 0x18;
    if (stopBits == 2) al += 0x04;
    return al;
}

void FossilDetect(int port) {
    if (Call(port, FnActivate).ax == FossilSignature) return;
    CrtTextMode(ModeCO80, 25);
    CrtWriteLn(FitText("TAVERN BBS System v1.0", 76, true).view());
    WriteRule();
    CrtWriteLn("\xFE BBS closed with errors.");
    CrtWriteLn("\xFE Fossil driver is not loaded.");
    // Here the FOSSIL serves the ports that have a line: name the setting.
    if (!MachineHasLine(port))
        CrtWriteLn("\xFE COM" + std::to_string(port) + " has no line: " + MachineLineSetting(port) + " is not set.");
    DosExit(1);
}

void FossilInit(int port, unsigned long speed, int dataBits, char parity, int stopBits) {
    if (speed == 0) return;
    Call(port, FnSetLine, FossilLineCode(speed, dataBits, parity, stopBits));
}

bool FossilCharReady(int port) { return Call(port, FnPeek).ax != NothingWaiting; }

unsigned char FossilRead(int port) { return Call(port, FnReceive).al(); }

void FossilSendChar(int port, unsigned char b) { SendCall(port, b); }

void FossilSendText(int port, const Str255& text) {
    for (char c : text.view()) SendCall(port, static_cast<unsigned char>(c));
}

void FossilSendLine(int port, const Str255& text) {
    FossilSendText(port, text);
    FossilSendChar(port, 13);
    FossilSendChar(port, 10);
}

bool FossilCarrier(int port) { return (Call(port, FnStatus).al() & StatusCarrier) != 0; }

// A waiting carriage return counts as a ring; the byte stays waiting.
bool FossilRing(int port) {
    Registers r = Call(port, FnPeek);
    return r.ax != NothingWaiting && r.al() == 13;
}

void FossilSetDtr(int port, bool raise) { Call(port, FnDtr, raise ? 1 : 0); }

void FossilFlush(int port) { Call(port, FnFlushOutput); }

// The DTR pulse lasts long enough for a modem to notice, unless the carrier
// is gone already (a socket or standard output is shut down with DTR, a
// caller who left): then nothing is waiting to notice it.
bool FossilHangUp(int port) {
    FossilSetDtr(port, false);
    if (FossilCarrier(port)) DosDelay(DtrDropMs);
    FossilSetDtr(port, true);
    for (int i = 0; i < HangUpTries && FossilCarrier(port); ++i) {
        FossilSendText(port, "+++");
        DosDelay(ModemCommandMs);
        FossilSendLine(port, "ATH0");
        DosDelay(ModemCommandMs);
    }
    return !FossilCarrier(port);
}

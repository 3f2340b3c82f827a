// The interrupt-driven 8250/16450 UART driver: received bytes arrive
// through the IRQ into a ring; sending polls the line status per byte.
#include "kit/comm/uart.h"
#include "kit/comm/uart_internal.h"

#include "platform/dos/dos.h"
#include "platform/hw/com_ports.h"
#include "platform/hw/pc.h"
#include "platform/machine/machine.h"

UartState Uart;

namespace {

// Register offsets from the base address.
constexpr std::uint16_t RegData = 0;             // receive / transmit, divisor low with DLAB
constexpr std::uint16_t RegInterruptEnable = 1;  // divisor high with DLAB
constexpr std::uint16_t RegLineControl = 3;
constexpr std::uint16_t RegModemControl = 4;
constexpr std::uint16_t RegLineStatus = 5;
constexpr std::uint16_t RegModemStatus = 6;

constexpr std::uint8_t Dlab = 0x80;
constexpr std::uint8_t LsrTransmitEmpty = 0x20;
constexpr std::uint8_t MsrCts = 0x10;
constexpr std::uint8_t MsrRing = 0x40;
constexpr std::uint8_t MsrCarrier = 0x80;
constexpr std::uint8_t McrOut2 = 0x08;
constexpr std::uint8_t McrDtrRtsOut2 = 0x0B;
constexpr std::uint8_t McrDtrRts = 0x03;
constexpr std::uint8_t IerReceivedData = 0x01;

constexpr std::uint16_t PicCommand = 0x20;
constexpr std::uint16_t PicMask = 0x21;
constexpr std::uint8_t PicEndOfInterrupt = 0x20;

constexpr std::uint8_t Xon = 0x11;
constexpr std::uint8_t Xoff = 0x13;

constexpr int CarrierReads = 1000;
constexpr int HangUpMs = 1000;
constexpr unsigned long DivisorClock = 115200;

// A modem that never raises CTS, or a line that takes nothing, is waited
// for this long of the clock's time for one byte; then the driver gives the
// line up: it drops DTR (a socket line is shut down) and carrier reads lost,
// so the session ends as lost carrier. No byte is ever skipped: the caller
// gets everything in order up to the point where the line was given up.
constexpr long SendWaitLimitMs = 30000;
constexpr int SendWaitStepMs = 10;

// The registers of the open chip (a send finds them once for its bytes:
// ChipPorts).
[[gnu::always_inline]] inline std::uint8_t In(std::uint16_t reg) {
    return PortIn(static_cast<std::uint16_t>(Uart.base + reg));
}
[[gnu::always_inline]] inline void Out(std::uint16_t reg, std::uint8_t v) {
    PortOut(static_cast<std::uint16_t>(Uart.base + reg), v);
}

// The ring's next slot, the same wrap for the handler and the reader:
// every one of the 8193 slots is used in turn.
std::uint16_t NextSlot(std::uint16_t i) { return i + 1 >= UartRingSlots ? 0 : static_cast<std::uint16_t>(i + 1); }

std::uint8_t LineControlValue(int dataBits, char parity, int stopBits) {
    std::uint8_t v = 0;
    if (parity == 'E') v += 0x18;
    if (parity == 'O') v += 0x08;
    if (stopBits == 2) v += 0x04;
    v += dataBits == 7 ? 0x02 : 0x03;
    return v;
}

std::uint16_t Divisor(unsigned long speed) {
    unsigned long d = speed == 0 ? 0xFFFF : DivisorClock / speed;
    if (d < 1) d = 1;  // above 115200 the chip's fastest setting
    if (d > 0xFFFF) d = 0xFFFF;
    return static_cast<std::uint16_t>(d);
}

// Milliseconds of the clock's time of day.
long ClockMs() {
    DosDateTime t = DosNow();
    return ((t.hour * 60L + t.minute) * 60L + t.second) * 1000L + t.hundredths * 10L;
}

long MsSince(long start) {
    constexpr long Day = 24L * 60 * 60 * 1000;
    return ((ClockMs() - start) % Day + Day) % Day;
}

// The line is given up for good (until the next open): DTR off, and no
// byte goes out any more.
void GiveUpLine() {
    Uart.givenUp = true;
    Out(RegModemControl, 0x00);
}

// Waits without spinning until the modem status or line status shows the
// bit; false when the carrier is lost, the session is being ended or the
// line was given up (the byte is then not written). Entered after a first
// read without the bit.
[[gnu::noinline]] bool WaitLongerForBit(std::uint16_t reg, std::uint8_t bit) {
    long start = ClockMs();
    for (;;) {
        if (PlatformEndRequested() || !UartCarrier()) return false;
        if (MsSince(start) >= SendWaitLimitMs) {
            GiveUpLine();
            return false;
        }
        PlatformWait(SendWaitStepMs);
        if (In(reg) & bit) return true;
    }
}

// The bit is usually there at the first read. The waits may change the
// machine's devices, so the chip's ports are found again after one.
[[gnu::always_inline]] inline bool WaitForBit(ChipPorts& chip, std::uint16_t reg, std::uint8_t bit) {
    if (chip.In(reg) & bit) [[likely]]
        return true;
    const bool came = WaitLongerForBit(reg, bit);
    chip = ChipPorts(Uart.base);
    return came;
}

// The caller's XOFF holds output until XON, another byte or carrier loss.
[[gnu::noinline]] void WaitWhileHeld() {
    while (Uart.outputHeld && !PlatformEndRequested() && UartCarrier()) PlatformWait(SendWaitStepMs);
}

// One byte, with the accesses the chip needs for it; false once the line
// has been given up (only a wait for CTS or THRE gives it up).
[[gnu::always_inline]] inline bool SendByte(ChipPorts& chip, unsigned char b) {
    // Raises DTR again after a hang-up.
    chip.Out(RegModemControl, McrDtrRtsOut2);
    if (!WaitForBit(chip, RegModemStatus, MsrCts)) return !Uart.givenUp;
    if (!WaitForBit(chip, RegLineStatus, LsrTransmitEmpty)) return !Uart.givenUp;
    if (Uart.outputHeld) [[unlikely]] {
        WaitWhileHeld();
        chip = ChipPorts(Uart.base);
    }
    chip.DisableInterrupts();
    chip.Out(RegData, b);
    chip.EnableInterrupts();
    return true;
}

}  // namespace

// The driver's port table is the PC's (platform/hw/com_ports.h), the one
// the machine places its UARTs by.
std::uint16_t UartTableBase(int port) { return ComStandardBase(port); }
std::uint16_t UartTableIrq(int port) { return static_cast<std::uint16_t>(ComStandardIrq(port)); }

void UartReset() {
    Uart.open = false;
    Uart.givenUp = false;
    Uart.head = 0;
    Uart.tail = 0;
    Uart.count = 0;
    Uart.outputHeld = false;
}

bool UartOpen(int port, unsigned long speed, std::uint16_t base, std::uint16_t irqOverride, std::uint16_t vector,
              int dataBits, char parity, int stopBits) {
    if (Uart.open) UartClose();
    std::uint16_t useBase = UartTableBase(port), useIrq = UartTableIrq(port);
    std::uint16_t useVector = static_cast<std::uint16_t>(useIrq + 8);
    if (irqOverride != 0) {
        useIrq = irqOverride;
        useBase = base;
        useVector = vector;
    }
    // A port number outside the table without an override names no chip.
    if (useBase == 0) return false;
    Uart.base = useBase;
    Uart.givenUp = false;
    Uart.irq = useIrq;
    Uart.vector = useVector;

    Uart.savedLineControl = In(RegLineControl);
    Out(RegLineControl, LineControlValue(dataBits, parity, stopBits));
    std::uint8_t vec = static_cast<std::uint8_t>(Uart.vector);
    Uart.savedVector = GetIntVec(vec);
    SetIntVec(vec, UartInterrupt);

    DisableInterrupts();
    Out(RegLineControl, In(RegLineControl) & ~Dlab);
    In(RegLineStatus);
    In(RegData);
    std::uint8_t mask = PortIn(PicMask);
    Uart.savedMask = mask;
    // Only the master controller's lines 0..7 can be unmasked here.
    if (Uart.irq < 8) mask = static_cast<std::uint8_t>(mask & ~(1u << Uart.irq));
    PortOut(PicMask, mask);
    Uart.savedInterruptEnable = In(RegInterruptEnable);
    Out(RegInterruptEnable, IerReceivedData);
    Out(RegModemControl, In(RegModemControl) | McrOut2);
    EnableInterrupts();

    std::uint16_t divisor = Divisor(speed);
    Out(RegLineControl, In(RegLineControl) | Dlab);
    Out(RegData, static_cast<std::uint8_t>(divisor & 0xFF));
    Out(RegInterruptEnable, static_cast<std::uint8_t>(divisor >> 8));
    Out(RegLineControl, In(RegLineControl) & ~Dlab);

    Uart.open = true;
    return true;
}

void UartClose() {
    if (!Uart.open) return;
    DisableInterrupts();
    Out(RegInterruptEnable, Uart.savedInterruptEnable);
    Out(RegLineControl, Uart.savedLineControl);
    PortOut(PicMask, Uart.savedMask);
    EnableInterrupts();
    SetIntVec(static_cast<std::uint8_t>(Uart.vector), Uart.savedVector);
    Uart.open = false;
}

void UartInterrupt() {
    EnableInterrupts();
    std::uint8_t b = In(RegData);
    if (Uart.count < UartRingLimit) {
        if (b == Xoff) {
            Uart.outputHeld = true;
        } else if (b == Xon) {
            Uart.outputHeld = false;
        } else {
            Uart.outputHeld = false;
            Uart.ring[Uart.head] = b;
            Uart.head = NextSlot(Uart.head);
            ++Uart.count;
        }
    }
    // A full ring loses the byte.
    DisableInterrupts();
    PortOut(PicCommand, PicEndOfInterrupt);
}

bool UartCharReady() { return Uart.count != 0; }

unsigned char UartRead() {
    if (Uart.count == 0) return 0;  // never taken: callers test UartCharReady
    unsigned char b = Uart.ring[Uart.tail];
    Uart.tail = NextSlot(Uart.tail);
    // Interrupts come only inside platform calls, so this is indivisible.
    --Uart.count;
    return b;
}

void UartSend(unsigned char b) {
    if (Uart.givenUp) return;
    ChipPorts chip(Uart.base);
    SendByte(chip, b);
}

// The chip's ports are found once for the text (and again after a wait).
void UartSendBytes(const unsigned char* bytes, std::size_t n) {
    if (Uart.givenUp) return;
    ChipPorts chip(Uart.base);
    for (std::size_t i = 0; i < n; ++i)
        if (!SendByte(chip, bytes[i])) return;
}

bool UartCarrier() {
    if (Uart.givenUp) return false;
    for (int i = 0; i < CarrierReads; ++i)
        if (In(RegModemStatus) & MsrCarrier) return true;
    return false;
}

bool UartRing() { return (In(RegModemStatus) & MsrRing) != 0; }

void UartPurge() {
    while (Uart.count != 0) UartRead();
}

// DTR stays off long enough for a modem to notice; a line whose carrier is
// already gone (a socket or standard output is shut down with DTR, a caller
// who left) has nothing to notice it, and goes on at once.
void UartHangUp() {
    Out(RegModemControl, 0x00);
    if (UartCarrier()) DosDelay(HangUpMs);
    Out(RegModemControl, McrDtrRts);
}

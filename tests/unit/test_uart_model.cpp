// The 8250 model's registers as a driver sees them, over a scripted line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/hw/pcmachine.h"
#include "platform/hw/uartmodel.h"
#include "platform/line/line.h"
#include "platform/line/stream_line.h"
#include "tests/support/fake_line.h"

namespace {

using namespace UartReg;
using namespace UartBit;

// A null-modem line over one end of a socket pair, as the machine opens it.
std::unique_ptr<HostLine> OpenNullModemLine(int fd, std::string& error) {
    LineSettings settings;
    settings.type = "nullmodem";
    settings.socketFd = fd;
    return OpenHostLine(settings, error);
}

// A line with a 16-byte send buffer.
class ScriptLine : public FakeLine {
public:
    ScriptLine() : FakeLine(16) {}
};

struct Chip {
    ScriptLine line;
    UartModel uart{&line};
    std::uint8_t In(std::uint16_t reg) { return uart.Read(reg); }
    void Out(std::uint16_t reg, std::uint8_t v) { uart.Write(reg, v); }
    void ProgramDivisor(std::uint16_t divisor, std::uint8_t lcr) {
        Out(LineControl, lcr | LcrDlab);
        Out(Data, divisor & 0xFF);
        Out(InterruptEnable, divisor >> 8);
        Out(LineControl, lcr);
    }
};

TEST(UartModel, LineControlAndDivisorConfigureTheLine) {
    struct Case {
        std::uint16_t divisor;
        std::uint8_t lcr;
        unsigned long speed;
        int dataBits;
        char parity;
        int stopBits;
    } cases[] = {
        {12, 0x1A, 9600, 7, 'E', 1}, {12, 0x07, 9600, 8, 'N', 2},  {384, 0x03, 300, 8, 'N', 1},
        {96, 0x0B, 1200, 8, 'O', 1}, {6, 0x00, 19200, 5, 'N', 1},  {3, 0x01, 38400, 6, 'N', 1},
        {2, 0x3B, 57600, 8, 'S', 1}, {1, 0x2B, 115200, 8, 'M', 1}, {0, 0x03, 1, 8, 'N', 1},
    };
    for (const Case& c : cases) {
        Chip chip;
        chip.ProgramDivisor(c.divisor, c.lcr);
        ASSERT_EQ(chip.line.setups.size(), 1u) << "divisor " << c.divisor << " lcr " << int(c.lcr);
        const auto& s = chip.line.setups[0];
        EXPECT_EQ(s.speed, c.speed);
        EXPECT_EQ(s.dataBits, c.dataBits);
        EXPECT_EQ(s.parity, c.parity);
        EXPECT_EQ(s.stopBits, c.stopBits);
        EXPECT_EQ(chip.uart.LineControl(), c.lcr);
    }
}

TEST(UartModel, LineIsConfiguredOnceTheDivisorIsSetAndOnlyOnChange) {
    Chip chip;
    // Framing alone, before any divisor: the line waits for the speed.
    chip.Out(LineControl, 0x1A);
    EXPECT_TRUE(chip.line.setups.empty());
    chip.ProgramDivisor(48, 0x1A);
    ASSERT_EQ(chip.line.setups.size(), 1u);
    EXPECT_EQ(chip.line.setups[0].speed, 2400u);
    // The same speed and framing again: nothing new for the line.
    chip.ProgramDivisor(48, 0x1A);
    chip.Out(LineControl, 0x1A);
    EXPECT_EQ(chip.line.setups.size(), 1u);
    // New framing alone reaches the line with the speed in force.
    chip.Out(LineControl, 0x03);
    ASSERT_EQ(chip.line.setups.size(), 2u);
    EXPECT_EQ(chip.line.setups[1].speed, 2400u);
    EXPECT_EQ(chip.line.setups[1].dataBits, 8);
}

TEST(UartModel, DivisorLatchSharesTheFirstTwoRegisters) {
    Chip chip;
    chip.Out(InterruptEnable, 0x01);
    chip.Out(LineControl, 0x83);
    chip.Out(Data, 0x80);
    chip.Out(InterruptEnable, 0x01);
    EXPECT_EQ(chip.In(Data), 0x80);
    EXPECT_EQ(chip.In(InterruptEnable), 0x01);
    EXPECT_EQ(chip.uart.Divisor(), 0x0180);
    chip.Out(LineControl, 0x03);
    // Divisor writes did not touch the interrupt enable register or the line.
    EXPECT_EQ(chip.In(InterruptEnable), 0x01);
    EXPECT_TRUE(chip.line.sent.empty());
    // IER keeps only its four defined bits.
    chip.Out(InterruptEnable, 0xFF);
    EXPECT_EQ(chip.In(InterruptEnable), 0x0F);
}

TEST(UartModel, ReceiveRegisterHoldsTheHeadOfTheLineInput) {
    Chip chip;
    EXPECT_EQ(chip.In(LineStatus) & LsrDataReady, 0);
    chip.line.input = {'A', 'B'};
    EXPECT_NE(chip.In(LineStatus) & LsrDataReady, 0);
    // Status reads do not take the byte.
    EXPECT_NE(chip.In(LineStatus) & LsrDataReady, 0);
    EXPECT_EQ(chip.In(Data), 'A');
    EXPECT_NE(chip.In(LineStatus) & LsrDataReady, 0);
    EXPECT_EQ(chip.In(Data), 'B');
    EXPECT_EQ(chip.In(LineStatus) & LsrDataReady, 0);
    // Nothing new: the register still shows the last byte.
    EXPECT_EQ(chip.In(Data), 'B');
}

TEST(UartModel, TransmitEmptyFollowsTheLineRoom) {
    Chip chip;
    chip.Out(Data, 'x');
    EXPECT_EQ(chip.line.sent, "x");
    EXPECT_EQ(chip.In(LineStatus) & (LsrTransmitEmpty | LsrShiftEmpty), LsrTransmitEmpty | LsrShiftEmpty);
    EXPECT_EQ(chip.line.pumps, 0);

    // Full: the status read pumps the line, which makes room.
    chip.line.room = 0;
    EXPECT_NE(chip.In(LineStatus) & LsrTransmitEmpty, 0);
    EXPECT_EQ(chip.line.pumps, 1);

    // Full and the host takes nothing: busy, one pump per look.
    chip.line.room = 0;
    chip.line.pumpFrees = false;
    EXPECT_EQ(chip.In(LineStatus) & LsrTransmitEmpty, 0);
    EXPECT_EQ(chip.line.pumps, 2);
}

TEST(UartModel, ModemStatusFollowsTheLineWithDeltas) {
    Chip chip;
    EXPECT_EQ(chip.In(ModemStatus), MsrCts | MsrDsr | MsrDcd);
    chip.line.carrier = false;
    chip.line.ring = true;
    EXPECT_EQ(chip.In(ModemStatus), MsrCts | MsrDsr | MsrRi | MsrDeltaDcd);
    // Deltas are cleared by the read.
    EXPECT_EQ(chip.In(ModemStatus), MsrCts | MsrDsr | MsrRi);
    // Ring ending gives the trailing-edge bit; CTS and DSR their deltas.
    chip.line.ring = false;
    chip.line.cts = false;
    chip.line.dsr = false;
    EXPECT_EQ(chip.In(ModemStatus), MsrTrailingRi | MsrDeltaCts | MsrDeltaDsr);
}

TEST(UartModel, ModemControlDrivesDtrAndRts) {
    struct Case {
        std::vector<std::uint8_t> writes;
        std::vector<bool> dtr, rts;
    } cases[] = {
        // The driver's hang-up from the running state: down, then up again.
        {{0x00, 0x03}, {false, true}, {false, true}},
        // OUT2 and OUT1 alone change nothing on the line.
        {{0x0F, 0x03, 0x0B}, {}, {}},
        {{0x0A}, {false}, {}},
        {{0x09}, {}, {false}},
        // Loopback holds the outputs inactive.
        {{0x1B, 0x0B}, {false, true}, {false, true}},
    };
    for (const Case& c : cases) {
        Chip chip;
        for (std::uint8_t v : c.writes) chip.Out(ModemControl, v);
        EXPECT_EQ(chip.line.dtr, c.dtr) << "last MCR " << int(c.writes.back());
        EXPECT_EQ(chip.line.rts, c.rts) << "last MCR " << int(c.writes.back());
        EXPECT_EQ(chip.In(ModemControl), c.writes.back());
    }
}

TEST(UartModel, InterruptIdentificationInPriorityOrder) {
    struct Case {
        const char* what;
        std::uint8_t ier;
        bool data, overrun, modemChange;
        std::uint8_t iir;
    } cases[] = {
        {"nothing enabled", 0x00, true, true, true, IirNone},
        {"received data", 0x01, true, false, false, IirReceived},
        {"receive enabled, nothing there", 0x01, false, false, false, IirNone},
        {"data, receive interrupt off", 0x0E, true, false, false, IirTransmit},
        {"transmit empty", 0x02, false, false, false, IirTransmit},
        {"data before transmit", 0x03, true, false, false, IirReceived},
        {"modem status", 0x08, false, false, true, IirModemStatus},
        {"modem enabled, no change", 0x08, false, false, false, IirNone},
        {"transmit before modem status", 0x0A, false, false, true, IirTransmit},
        {"line status first", 0x0F, true, true, true, IirLineStatus},
    };
    for (const Case& c : cases) {
        Chip chip;
        chip.In(ModemStatus);
        if (c.overrun) {
            // Two bytes through the loopback with no read between them.
            chip.Out(ModemControl, 0x1B);
            chip.Out(Data, 1);
            chip.Out(Data, 2);
            chip.Out(ModemControl, 0x0B);
        }
        if (c.data) chip.line.input = {'a'};
        if (c.modemChange) chip.line.carrier = false;
        chip.Out(InterruptEnable, c.ier);
        EXPECT_EQ(chip.In(InterruptId), c.iir) << c.what;
    }
}

TEST(UartModel, ReadingTheIdentificationAcknowledgesTransmitEmpty) {
    Chip chip;
    chip.Out(InterruptEnable, IerTransmit);
    EXPECT_EQ(chip.In(InterruptId), IirTransmit);
    EXPECT_EQ(chip.In(InterruptId), IirNone);
    // The next byte written empties the register again.
    chip.Out(Data, 'z');
    EXPECT_EQ(chip.In(InterruptId), IirTransmit);
}

TEST(UartModel, ReadingTheStatusClearsDeltasAndErrors) {
    Chip chip;
    chip.In(ModemStatus);
    chip.Out(InterruptEnable, IerModemStatus | IerLineStatus);
    chip.line.carrier = false;
    EXPECT_EQ(chip.In(InterruptId), IirModemStatus);
    EXPECT_EQ(chip.In(ModemStatus) & 0x0F, MsrDeltaDcd);
    EXPECT_EQ(chip.In(InterruptId), IirNone);

    chip.Out(ModemControl, 0x1B);
    chip.Out(Data, 1);
    chip.Out(Data, 2);
    EXPECT_EQ(chip.In(InterruptId), IirLineStatus);
    EXPECT_EQ(chip.In(LineStatus) & LsrOverrun, LsrOverrun);
    EXPECT_EQ(chip.In(LineStatus) & LsrOverrun, 0);
    EXPECT_EQ(chip.In(Data), 2);
}

TEST(UartModel, LoopbackReflectsOutputsAndKeepsBytesFromTheLine) {
    Chip chip;
    chip.line.input = {'L'};
    chip.Out(ModemControl, McrLoop | McrDtr | McrOut2);
    EXPECT_EQ(chip.In(ModemStatus) & 0xF0, MsrDsr | MsrDcd);
    EXPECT_EQ(chip.In(LineStatus) & LsrDataReady, 0);
    chip.Out(Data, 0x55);
    EXPECT_EQ(chip.In(Data), 0x55);
    EXPECT_TRUE(chip.line.sent.empty());
    EXPECT_EQ(chip.line.input.size(), 1u);
}

TEST(UartModel, Out2GatesTheInterruptOutput) {
    struct Case {
        std::uint8_t ier, mcr;
        bool data, raised;
    } cases[] = {
        {0x01, 0x0B, true, true},   {0x01, 0x03, true, false}, {0x00, 0x0B, true, false},
        {0x01, 0x0B, false, false}, {0x01, 0x08, true, true},
    };
    for (const Case& c : cases) {
        Chip chip;
        if (c.data) chip.line.input = {'q'};
        chip.Out(InterruptEnable, c.ier);
        chip.Out(ModemControl, c.mcr);
        EXPECT_EQ(chip.uart.InterruptRaised(), c.raised)
            << "IER " << int(c.ier) << " MCR " << int(c.mcr) << " data " << c.data;
    }
}

// The same register behaviour over a socket line (what the machine opens),
// where data-ready and the transmit register go straight to the line's
// buffers: every change of IER, OUT2 and loopback is seen by the
// interrupt output, and a sent byte reaches the caller.
TEST(UartModel, InterruptOutputOverASocketLine) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::string error;
    std::unique_ptr<HostLine> line = OpenNullModemLine(sv[0], error);
    ASSERT_TRUE(line) << error;
    UartModel uart(line.get());
    EXPECT_FALSE(uart.InterruptRaised());
    uart.Write(InterruptEnable, IerReceived);
    EXPECT_FALSE(uart.InterruptRaised()) << "nothing received yet";
    uart.Write(Data, 'z');
    line->Drain();
    char got = 0;
    ASSERT_EQ(read(sv[1], &got, 1), 1);
    EXPECT_EQ(got, 'z');
    ASSERT_EQ(write(sv[1], "ab", 2), 2);
    line->Pump();
    // Loopback drops DTR, which hangs the socket up; what was received stays.
    struct Step {
        std::uint16_t reg;
        std::uint8_t value;
        bool raised;
    } steps[] = {
        {InterruptEnable, IerReceived, true},
        {ModemControl, 0x03, false},  // OUT2 off: the gate closes
        {ModemControl, 0x0B, true},
        {ModemControl, 0x1B, false},  // loopback: the line's byte is not the chip's
        {ModemControl, 0x0B, true},
        {InterruptEnable, 0x00, false},
        {InterruptEnable, IerReceived | IerModemStatus, true},
        {InterruptEnable, IerReceived, true},
    };
    for (const Step& st : steps) {
        uart.Write(st.reg, st.value);
        EXPECT_EQ(uart.InterruptRaised(), st.raised) << "reg " << st.reg << " value " << int(st.value);
    }
    EXPECT_EQ(uart.Read(LineStatus) & LsrDataReady, LsrDataReady);
    EXPECT_EQ(uart.Read(Data), 'a');
    EXPECT_TRUE(uart.InterruptRaised());
    EXPECT_EQ(uart.Read(Data), 'b');
    EXPECT_FALSE(uart.InterruptRaised()) << "every byte read";
    EXPECT_EQ(uart.Read(LineStatus) & (LsrDataReady | LsrTransmitEmpty), LsrTransmitEmpty);
    line.reset();
    close(sv[1]);
}

// The machine looks for a due interrupt after every access, and skips the
// look while nothing that could raise one has happened since a look that
// found the chip quiet. Bytes arriving on the line and a change of the
// interrupt setting are what make it look again.
int TakenBytes = 0;
void TakeByte() {
    PortIn(0x3F8 + Data);
    ++TakenBytes;
    PortOut(0x20, 0x20);
}

TEST(UartModel, MachineLooksAgainWhenBytesArriveOrTheSettingChanges) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::string error;
    std::unique_ptr<HostLine> owned = OpenNullModemLine(sv[0], error);
    ASSERT_TRUE(owned) << error;
    HostLine* line = owned.get();
    Machine machine;
    ASSERT_TRUE(machine.AttachLine(1, std::move(owned), -1, -1, error)) << error;
    BindMachine(&machine);
    TakenBytes = 0;
    machine.vectors[0x0C] = TakeByte;
    PortOut(0x21, PortIn(0x21) & ~0x10);

    // Nothing enabled: a byte that arrives waits in the chip.
    ASSERT_EQ(write(sv[1], "a", 1), 1);
    line->Pump();
    PortIn(0x3F8 + LineStatus);
    EXPECT_EQ(TakenBytes, 0);
    // Enabling received data raises it at once.
    PortOut(0x3F8 + InterruptEnable, IerReceived);
    EXPECT_EQ(TakenBytes, 1);
    for (int i = 0; i < 3; ++i) PortIn(0x3F8 + LineStatus);
    EXPECT_EQ(TakenBytes, 1) << "quiet: nothing more to take";

    // A byte still in the socket is not received yet; once the line reads
    // it, the next access takes it.
    ASSERT_EQ(write(sv[1], "b", 1), 1);
    PortIn(0x3F8 + LineStatus);
    EXPECT_EQ(TakenBytes, 1);
    line->Pump();
    EXPECT_EQ(line->InputCount(), 1u);
    PortIn(0x3F8 + ModemStatus);
    EXPECT_EQ(TakenBytes, 2);
    EXPECT_EQ(line->InputCount(), 0u);

    // With interrupts off the byte waits; turning them on takes it.
    ASSERT_EQ(write(sv[1], "c", 1), 1);
    DisableInterrupts();
    line->Pump();
    PortIn(0x3F8 + LineStatus);
    EXPECT_EQ(TakenBytes, 2);
    EnableInterrupts();
    EXPECT_EQ(TakenBytes, 3);

    // The gate closed and opened again with a byte waiting.
    PortOut(0x3F8 + ModemControl, 0x03);
    ASSERT_EQ(write(sv[1], "d", 1), 1);
    line->Pump();
    PortIn(0x3F8 + LineStatus);
    EXPECT_EQ(TakenBytes, 3);
    PortOut(0x3F8 + ModemControl, 0x0B);
    EXPECT_EQ(TakenBytes, 4);

    BindMachine(nullptr);
    close(sv[1]);
}

// A StreamLine (the kind of line the machine opens, whose input the chip's
// quick interrupt answer looks at) on one end of a socket pair, with
// modem signals that never change, so that no setting hangs it up.
class PairLine final : public StreamLine {
public:
    explicit PairLine(int fd) : StreamLine(LineSettings{}) { TakeIo(LineIo{fd, true}, LineIo{fd, true}); }
    bool Carrier() override { return true; }
    bool Ring() override { return false; }
    bool Cts() override { return true; }
    bool Dsr() override { return true; }
    void SetDtr(bool) override {}
    void SetRts(bool) override {}
    void Configure(unsigned long, int, char, int) override {}
};

int Deliveries = 0;
void CountDelivery() { ++Deliveries; }

// The quick answers the machine's look rests on (the chip's interrupt
// output from the line's input, and skipping the look while nothing
// changed) must follow every write of IER and MCR, whatever register path
// it takes. From each quiet setting, every value is written to IER, to MCR,
// and to the divisor's high byte in IER's place (which is no setting),
// with a byte waiting before the write or arriving after it. After each,
// the quick answer equals the registers' own, and the machine delivers
// the interrupt exactly when the registers raise it.
TEST(UartModel, QuickInterruptAnswerFollowsEveryWriteOfTheSetting) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    auto owned = std::make_unique<PairLine>(sv[0]);
    PairLine* line = owned.get();
    Machine machine;
    std::string error;
    ASSERT_TRUE(machine.AttachLine(1, std::move(owned), -1, -1, error)) << error;
    BindMachine(&machine);
    machine.vectors[0x0C] = CountDelivery;
    UartModel* uart = machine.Uart(1);
    constexpr std::uint16_t Base = 0x3F8;
    PortOut(0x21, PortIn(0x21) & ~0x10);

    auto setWaiting = [&](bool waiting) {
        while (line->ReadInput() >= 0) {}
        if (!waiting) return;
        ASSERT_EQ(write(sv[1], "w", 1), 1);
        while (line->InputCount() == 0) line->Pump();
    };
    struct Setting {
        std::uint8_t ier, mcr;
    };
    const Setting quiet[] = {{0x00, 0x0B}, {0x01, 0x03}, {0x01, 0x1B}, {0x00, 0x03}, {0x01, 0x0B}};
    enum Path { Ier, Mcr, DivisorHigh };
    for (bool before : {true, false}) {
        for (const Setting& from : quiet) {
            // With a byte waiting, received data through the gate is no quiet setting.
            if (before && from.ier == 0x01 && from.mcr == 0x0B) continue;
            for (Path path : {Ier, Mcr, DivisorHigh}) {
                for (int v = 0; v < 256; ++v) {
                    SCOPED_TRACE(::testing::Message()
                                 << "from IER " << int(from.ier) << " MCR " << int(from.mcr) << " path " << path
                                 << " value " << v << " byte " << (before ? "waiting" : "arriving"));
                    DisableInterrupts();
                    PortOut(0x20, 0x20);  // end of any interrupt in service
                    setWaiting(before);
                    PortOut(Base + LineControl, 0x03);
                    PortOut(Base + InterruptEnable, from.ier);
                    PortOut(Base + ModemControl, from.mcr);
                    PortIn(Base + InterruptId);  // a pending transmit interrupt acknowledged
                    EnableInterrupts();          // the machine's look finds the chip quiet
                    ASSERT_FALSE(uart->RaisedByRegisters());
                    Deliveries = 0;
                    const std::uint8_t value = static_cast<std::uint8_t>(v);
                    if (path == Ier) PortOut(Base + InterruptEnable, value);
                    if (path == Mcr) PortOut(Base + ModemControl, value);
                    if (path == DivisorHigh) {
                        PortOut(Base + LineControl, 0x83);
                        PortOut(Base + InterruptEnable, value);
                        PortOut(Base + LineControl, 0x03);
                    }
                    if (!before) {
                        ASSERT_EQ(write(sv[1], "a", 1), 1);
                        while (line->InputCount() == 0) line->Pump();
                        PortIn(Base + Scratch);
                    }
                    const bool raised = uart->RaisedByRegisters();
                    EXPECT_EQ(uart->InterruptRaised(), raised);
                    EXPECT_EQ(Deliveries, raised ? 1 : 0);
                }
            }
        }
    }
    BindMachine(nullptr);
    close(sv[1]);
}

// A line over one end of a socket pair whose send buffer the test has
// filled, so that no pump moves a byte until the far end reads; the far end
// then reads everything up to end of file (when the line is closed).
struct FullSocketLine {
    int far = -1;
    std::size_t filler = 0;  // bytes the test wrote ahead of the line's
    std::unique_ptr<HostLine> line;
    std::string received;
    std::thread reader;

    explicit FullSocketLine(LineSettings settings) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return;
        far = sv[1];
        const int small = 4096;  // less to fill and to read back
        setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        fcntl(sv[0], F_SETFL, O_NONBLOCK);
        char block[4096] = {};
        for (ssize_t n; (n = write(sv[0], block, sizeof block)) > 0;) filler += static_cast<std::size_t>(n);
        fcntl(sv[0], F_SETFL, 0);
        settings.type = "nullmodem";
        settings.socketFd = sv[0];
        std::string error;
        line = OpenHostLine(settings, error);
    }
    void StartReading() {
        reader = std::thread([this] {
            char buf[65536];
            for (ssize_t n; (n = read(far, buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
        });
    }
    // What the caller got after the test's filler.
    std::string Finish() {
        reader.join();
        close(far);
        return received.size() >= filler ? received.substr(filler) : std::string();
    }
};

// The chip's transmit holding area belongs to the line as far as anyone can
// tell. A driver sends byte after byte (modem status, line status, now and
// then the interrupt identification and a change of the transmit interrupt,
// THR) to a line whose caller takes nothing, beside a chip that holds
// nothing (no machine) on a line of the same kind, whose interrupt output is
// looked at after every access as the machine does: every read answers
// alike up to the byte where the buffer is full (after the one pump the
// chip makes for room); the line the machine hands out has the reference's
// room whenever asked (every 300th byte, so that what is held runs up to
// its limit in between), and the caller gets the same bytes. Bytes that
// spend more than one wire byte: CR (NUL after it), FFh (doubled), a CP437
// glyph (three bytes of UTF-8), a clear screen (a cursor home after it for
// UTF-8).
TEST(UartModel, HeldBytesAreTheLinesAsFarAsAnyoneCanTell) {
    struct Case {
        const char* name;
        bool telnet, utf8;
    } cases[] = {{"raw", false, false}, {"telnet", true, false}, {"utf8", false, true}, {"telnet utf8", true, true}};
    // A mix, and runs of the bytes that spend the most, each started at
    // every byte of the run, so that some hold begins on the costliest.
    const struct Pattern {
        std::string bytes;
        bool everyStart;
    } patterns[] = {
        {{'a', '\r', '\xFF', '\xC4', '\r', '\n', '\x1B', '[', '2', 'J', 'b', '\r', '\xFF', 'c'}, false},
        {{'\r', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF'}, true},
        {{'\x1B', '[', '2', 'J', '\xC4', '\xC4', '\xC4', '\xC4', '\xC4'}, true},
    };
    constexpr std::uint16_t Base = 0x3F8;
    for (const Case& c : cases)
        for (const Pattern& p : patterns)
            for (std::size_t start = 0; start < (p.everyStart ? p.bytes.size() : 1); ++start) {
                const std::string& pattern = p.bytes;
                SCOPED_TRACE(::testing::Message() << c.name << ", pattern of " << pattern.size() << " from " << start);
                LineSettings settings;
                settings.telnet = c.telnet;
                settings.utf8 = c.utf8;
                settings.utf8Given = true;
                FullSocketLine chipSide(settings), reference(settings);
                ASSERT_TRUE(chipSide.line && reference.line);
                HostLine& ref = *reference.line;
                UartModel refChip(&ref);
                auto machine = std::make_unique<Machine>();
                std::string error;
                ASSERT_TRUE(machine->AttachLine(1, std::move(chipSide.line), -1, -1, error)) << error;
                BindMachine(machine.get());
                // Most of the buffer is filled straight through both lines,
                // so that the chip's bytes soon run into the full buffer.
                std::size_t next = start;
                auto nextByte = [&] { return static_cast<std::uint8_t>(pattern[next++ % pattern.size()]); };
                std::basic_string<std::uint8_t> head;
                while (head.size() + 900 < ref.SendRoom()) head.push_back(nextByte());
                ref.Send(head.data(), head.size());
                machine->Line(1)->Send(head.data(), head.size());
                std::size_t sent = 0;
                auto in = [&](std::uint16_t reg) {
                    const std::uint8_t v = PortIn(Base + reg), want = refChip.Read(reg);
                    refChip.InterruptRaised();
                    EXPECT_EQ(int(v), int(want)) << "register " << reg << " at byte " << sent;
                    return v;
                };
                auto out = [&](std::uint16_t reg, std::uint8_t v) {
                    PortOut(Base + reg, v);
                    refChip.Write(reg, v);
                    refChip.InterruptRaised();
                };
                for (; sent < 1000000 && !::testing::Test::HasFailure(); ++sent) {
                    in(ModemStatus);
                    const bool thre = (in(LineStatus)&LsrTransmitEmpty) != 0;
                    if (sent % 7 == 3) in(InterruptId);
                    if (sent % 50 == 25)
                        out(InterruptEnable, (sent / 50) % 2 ? IerReceived | IerTransmit : IerReceived);
                    if (!thre) break;
                    out(Data, nextByte());
                    if (sent % 300 == 299) {
                        ASSERT_EQ(machine->Line(1)->SendRoom(), ref.SendRoom()) << "at byte " << sent;
                    }
                }
                ASSERT_FALSE(::testing::Test::HasFailure());
                EXPECT_GT(sent, 300u) << "the buffer filled";
                EXPECT_LT(sent, 1000000u) << "the buffer never filled";
                chipSide.StartReading();
                reference.StartReading();
                machine->Line(1)->Drain();
                ref.Drain();
                BindMachine(nullptr);
                machine.reset();  // closes the line: the caller's end of file
                reference.line.reset();
                const std::string got = chipSide.Finish(), want = reference.Finish();
                EXPECT_EQ(got.size(), want.size());
                EXPECT_TRUE(got == want);
            }
}

// While the chip holds bytes its modem status answers from its last look
// at the line; a caller who hangs up meanwhile is seen at the first look
// after the line was used (here a pump), with the change latched.
TEST(UartModel, HangUpDuringAHoldIsSeenAfterTheLineIsUsed) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::string error;
    std::unique_ptr<HostLine> owned = OpenNullModemLine(sv[0], error);
    ASSERT_TRUE(owned) << error;
    Machine machine;
    ASSERT_TRUE(machine.AttachLine(1, std::move(owned), -1, -1, error)) << error;
    BindMachine(&machine);
    constexpr std::uint16_t Base = 0x3F8;
    constexpr std::uint8_t On = MsrCts | MsrDsr | MsrDcd;
    for (char b : std::string("held bytes")) {
        ASSERT_EQ(PortIn(Base + ModemStatus) & 0xF0, On);
        ASSERT_TRUE(PortIn(Base + LineStatus) & LsrTransmitEmpty);
        PortOut(Base + Data, static_cast<std::uint8_t>(b));
    }
    close(sv[1]);
    EXPECT_EQ(PortIn(Base + ModemStatus), On) << "nothing has looked at the line yet";
    machine.Line(1)->Pump();
    const std::uint8_t msr = PortIn(Base + ModemStatus);
    EXPECT_EQ(msr & 0xF0, machine.Line(1)->ModemInputs());
    EXPECT_EQ(msr & (MsrDcd | MsrDeltaDcd), MsrDeltaDcd);
    BindMachine(nullptr);
}

TEST(UartModel, ScratchRegisterKeepsItsByte) {
    Chip chip;
    chip.Out(Scratch, 0xA5);
    EXPECT_EQ(chip.In(Scratch), 0xA5);
}

TEST(UartModel, ChipAnswersOnlyAtItsAddressesOnTheBus) {
    Machine machine;
    std::string error;
    auto owned = std::make_unique<ScriptLine>();
    ScriptLine* line = owned.get();
    ASSERT_TRUE(machine.AttachLine(2, std::move(owned), -1, -1, error)) << error;
    line->input = {'k'};
    EXPECT_EQ(machine.bus.In(0x2F8 + LineStatus) & LsrDataReady, LsrDataReady);
    EXPECT_EQ(machine.bus.In(0x2F8 + Data), 'k');
    // Where no chip sits the bus floats: FFh, writes go nowhere.
    EXPECT_EQ(machine.bus.In(0x3F8 + LineStatus), 0xFF);
    EXPECT_EQ(machine.bus.In(0x2F0), 0xFF);
    EXPECT_EQ(machine.bus.In(0x300), 0xFF);
    machine.bus.Out(0x3F8, 'x');
    EXPECT_TRUE(line->sent.empty());
    machine.bus.Out(0x2F8, 'y');
    EXPECT_EQ(line->sent, "y");
}

TEST(UartModel, PlacementOfTheChip) {
    struct Case {
        int com, base, irq;
        bool ok;
        std::uint16_t at;
    } cases[] = {
        {1, -1, -1, true, 0x3F8},  {4, -1, -1, true, 0x2E8},   {5, -1, -1, true, 0x4220},
        {8, -1, -1, true, 0x5228}, {3, 0x2E8, 5, true, 0x2E8}, {1, 0x3F8, 9, false, 0},
        {9, -1, -1, false, 0},     {1, 0xFFFC, 4, false, 0},   {1, 0x1E, 4, false, 0},
    };
    for (const Case& c : cases) {
        Machine machine;
        std::string error;
        bool ok = machine.AttachLine(c.com, std::make_unique<ScriptLine>(), c.base, c.irq, error);
        EXPECT_EQ(ok, c.ok) << "COM" << c.com << ": " << error;
        if (ok) {
            EXPECT_EQ(machine.bus.In(c.at + Scratch), 0);
            EXPECT_NE(machine.Uart(c.com), nullptr);
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(machine.Line(c.com), nullptr);
        }
    }
}

TEST(UartModel, TwoChipsCannotShareAnAddress) {
    Machine machine;
    std::string error;
    ASSERT_TRUE(machine.AttachLine(1, std::make_unique<ScriptLine>(), -1, -1, error));
    EXPECT_FALSE(machine.AttachLine(3, std::make_unique<ScriptLine>(), 0x3F8, 4, error));
    EXPECT_NE(error.find("3F8h"), std::string::npos) << error;
}

}  // namespace

// The UART driver at register level, on a machine with a UART model whose
// line side is a small scripted line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/comm/uart.h"
#include "kit/comm/uart_internal.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/hw/pc.h"
#include "platform/line/line.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"
#include "tests/support/fake_line.h"

namespace {

// A fake line that keeps only the DTR changes, in order.
class ScriptLine : public FakeLine {
public:
    void SetDtr(bool on) override {
        if (dtr.empty() || dtr.back() != on) dtr.push_back(on);
    }
};

constexpr std::uint16_t Com2 = 0x2F8;

double ClockMs() {
    DosDateTime t = DosNow();
    return ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.hundredths * 10.0;
}

class UartDriver : public ::testing::Test {
protected:
    ScriptLine* line = nullptr;

    void SetUp() override {
        MachineStartHeadless();
        DosSetTestClock({2026, 12, 22, 10, 0, 0, 0}, 1000.0);
        Attach(2);
        UartReset();
    }
    void TearDown() override { UartClose(); }

    void Attach(int com, int base = -1, int irq = -1) { line = AttachFakeLine<ScriptLine>(com, base, irq); }
    void Open(int port = 2, unsigned long speed = 9600, char parity = 'N', int dataBits = 8, int stopBits = 1) {
        ASSERT_TRUE(UartOpen(port, speed, 0, 0, 0, dataBits, parity, stopBits));
    }
    // Lets the UART take everything the line has received: each platform
    // call delivers the interrupts that are due.
    void Receive(const std::vector<std::uint8_t>& bytes) {
        line->input.insert(line->input.end(), bytes.begin(), bytes.end());
        for (int i = 0; i < 100000 && !line->input.empty(); ++i) EnableInterrupts();
        EnableInterrupts();
    }
    std::uint16_t Divisor(std::uint16_t base) {
        std::uint8_t lcr = PortIn(base + 3);
        PortOut(base + 3, lcr | 0x80);
        std::uint16_t d = static_cast<std::uint16_t>(PortIn(base) | (PortIn(base + 1) << 8));
        PortOut(base + 3, lcr);
        return d;
    }
};

// Bytes that are neither XON nor XOFF, so every one is stored.
std::uint8_t Payload(std::size_t i) { return static_cast<std::uint8_t>(20 + (i * 7) % 200); }

TEST_F(UartDriver, OpenAndCloseOnTheTablePort) {
    PortOut(0x21, 0xFF);
    InterruptHandler before = GetIntVec(0x0B);
    Open(2);
    EXPECT_EQ(Uart.base, Com2);
    EXPECT_EQ(Uart.irq, 3);
    EXPECT_EQ(Uart.vector, 0x0B);
    EXPECT_EQ(GetIntVec(0x0B), &UartInterrupt);
    EXPECT_EQ(PortIn(0x21), 0xF7);         // only IRQ 3 unmasked
    EXPECT_EQ(PortIn(Com2 + 1), 0x01);     // received-data interrupt only
    EXPECT_TRUE(PortIn(Com2 + 4) & 0x08);  // OUT2 gates the IRQ

    UartClose();
    EXPECT_FALSE(Uart.open);
    EXPECT_EQ(PortIn(0x21), 0xFF);
    EXPECT_EQ(GetIntVec(0x0B), before);
    EXPECT_EQ(PortIn(Com2 + 1), 0x00);
    UartClose();  // a second close changes nothing
    EXPECT_EQ(PortIn(0x21), 0xFF);
}

TEST_F(UartDriver, OverrideTakesBaseIrqAndVectorAsGiven) {
    Attach(4, 0x2E8, 5);
    PortOut(0x21, 0xFF);
    ASSERT_TRUE(UartOpen(1, 9600, 0x2E8, 5, 13, 8, 'N', 1));
    EXPECT_EQ(Uart.base, 0x2E8);
    EXPECT_EQ(Uart.irq, 5);
    EXPECT_EQ(Uart.vector, 13);
    EXPECT_EQ(GetIntVec(13), &UartInterrupt);
    EXPECT_EQ(PortIn(0x21), 0xDF);
    Receive({'Z'});
    ASSERT_TRUE(UartCharReady());
    EXPECT_EQ(UartRead(), 'Z');
}

TEST_F(UartDriver, LineControlAndDivisor) {
    struct Case {
        char parity;
        int dataBits, stopBits;
        unsigned long speed;
        std::uint8_t lineControl;
        std::uint16_t divisor;
    } cases[] = {
        {'E', 7, 1, 2400, 0x1A, 48}, {'N', 8, 2, 9600, 0x07, 12}, {'e', 8, 1, 300, 0x03, 384},
        {'O', 8, 1, 1200, 0x0B, 96}, {'N', 5, 1, 14400, 0x03, 8}, {'o', 7, 2, 19200, 0x06, 6},
        {'N', 8, 1, 38400, 0x03, 3}, {'N', 8, 1, 57600, 0x03, 2}, {'N', 8, 1, 115200, 0x03, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parity << c.dataBits << c.stopBits << " " << c.speed);
        Open(2, c.speed, c.parity, c.dataBits, c.stopBits);
        EXPECT_EQ(PortIn(Com2 + 3), c.lineControl);
        EXPECT_EQ(Divisor(Com2), c.divisor);
    }
}

TEST_F(UartDriver, XonAndXoffAreFilteredAndHoldOutput) {
    Open();
    struct Step {
        std::uint8_t byte;
        bool held;
        std::uint16_t count;
    } steps[] = {{0x41, false, 1}, {0x13, true, 1},  {0x42, false, 2},
                 {0x13, true, 2},  {0x11, false, 2}, {0x43, false, 3}};
    for (const Step& s : steps) {
        Receive({s.byte});
        EXPECT_EQ(Uart.outputHeld, s.held) << int(s.byte);
        EXPECT_EQ(Uart.count, s.count) << int(s.byte);
    }
    std::string got;
    while (UartCharReady()) got += static_cast<char>(UartRead());
    EXPECT_EQ(got, "ABC");
}

TEST_F(UartDriver, FullRingDropsFurtherBytes) {
    Open();
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < UartRingLimit + 5; ++i) bytes.push_back(Payload(i));
    Receive(bytes);
    EXPECT_TRUE(line->input.empty());
    EXPECT_EQ(Uart.count, UartRingLimit);
    for (std::size_t i = 0; i < UartRingLimit; ++i) ASSERT_EQ(UartRead(), Payload(i)) << i;
    EXPECT_FALSE(UartCharReady());
}

// Writer and reader wrap the same way: over three full turns of the 8193
// slots every byte comes out once and in order, and the reader passes slot
// 8192 before it comes back to 0.
TEST_F(UartDriver, RingWrapsTheSameForWriterAndReader) {
    Open();
    const std::size_t total = 3 * std::size_t(UartRingSlots);
    const std::size_t chunk = 3000;
    bool sawLastSlot = false, wrapped = false;
    std::size_t next = 0;
    for (std::size_t sent = 0; sent < total;) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < chunk && sent < total; ++i, ++sent) bytes.push_back(Payload(sent));
        Receive(bytes);
        ASSERT_EQ(Uart.count, bytes.size());
        while (UartCharReady()) {
            if (Uart.tail == UartRingSlots - 1) sawLastSlot = true;
            ASSERT_EQ(UartRead(), Payload(next)) << "byte " << next;
            if (sawLastSlot && Uart.tail == 0) wrapped = true;
            ++next;
        }
    }
    EXPECT_EQ(next, total);
    EXPECT_TRUE(sawLastSlot);
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(Uart.head, 0);
    EXPECT_EQ(Uart.tail, 0);
}

TEST_F(UartDriver, PurgeEmptiesTheRingAndLeavesAnEmptyOneAlone) {
    Open();
    Receive({1, 2, 3, 4, 5});
    for (int i = 0; i < 5; ++i) UartRead();
    UartPurge();
    EXPECT_EQ(Uart.head, 5);
    EXPECT_EQ(Uart.tail, 5);
    EXPECT_EQ(Uart.count, 0);
    Receive({6, 7, 8});
    UartPurge();
    EXPECT_EQ(Uart.count, 0);
    EXPECT_EQ(Uart.tail, 8);
    EXPECT_FALSE(UartCharReady());
}

int DelaysMade = 0;
void CountDelay() { ++DelaysMade; }

// DTR stays off for a second while a modem could still be there to notice;
// a line whose carrier is gone already (a socket shut down with DTR, a
// caller who left) is hung up at once. The order stays: DTR off, then on.
TEST_F(UartDriver, HangUpWaitsOnlyWhileTheCarrierStays) {
    struct Case {
        bool carrier;
        int delays;
        double atLeastMs;
    } cases[] = {{true, 1, 1000.0}, {false, 0, 0.0}};
    for (const Case& c : cases) {
        Open();
        line->dtr.clear();
        line->carrier = c.carrier;
        DelaysMade = 0;
        DosSetBeforeWaitHook(CountDelay);
        double start = ClockMs();
        UartHangUp();
        double took = ClockMs() - start;
        DosSetBeforeWaitHook(nullptr);
        EXPECT_EQ(PortIn(Com2 + 4), 0x03) << c.carrier;
        EXPECT_EQ(line->dtr, (std::vector<bool>{false, true})) << c.carrier;
        EXPECT_EQ(DelaysMade, c.delays) << c.carrier;
        EXPECT_GE(took, c.atLeastMs) << c.carrier;
        // The next byte sent turns OUT2 on again.
        line->carrier = true;
        UartSend('x');
        EXPECT_EQ(PortIn(Com2 + 4), 0x0B) << c.carrier;
    }
}

// Without CTS the driver waits 30 s of the clock for the byte, then gives
// the line up: DTR off, carrier lost, the byte and every later one unsent,
// so the caller never sees a gap followed by more output.
TEST_F(UartDriver, SendWithoutCtsGivesTheLineUpAfterItsWaitLimit) {
    Open();
    UartSend('A');
    UartSend('B');
    PlatformWait(0);
    EXPECT_EQ(line->sent, "AB");
    EXPECT_TRUE(UartCarrier());

    line->cts = false;
    double start = ClockMs();
    UartSend('C');
    double took = ClockMs() - start;
    // At least the wait limit; how far past it the clock ran depends only on
    // how busy the machine is (the clock runs 1000 times faster). A driver
    // that never gave up would not come back at all.
    EXPECT_GE(took, 30000.0);
    line->cts = true;
    UartSend('D');
    PlatformWait(0);
    EXPECT_EQ(line->sent, "AB");
    EXPECT_FALSE(UartCarrier());
    EXPECT_EQ(line->dtr.back(), false);
    EXPECT_TRUE(Uart.givenUp);
    // A new open takes the line up again.
    Open();
    EXPECT_FALSE(Uart.givenUp);
    EXPECT_TRUE(UartCarrier());
}

// A caller that stops reading: the line's send buffer stays full until the
// clock reaches the caller's return. A stall shorter than the driver's
// wait limit loses nothing; a longer one ends the session with the caller
// holding an unbroken start of the output, never a stream with a hole.
class StallingLine : public FakeLine {
public:
    StallingLine() : FakeLine(64) { pumpFrees = false; }
    double stallMs = 0;
    bool stalled = false;
    double returnsAtMs = 0;  // clock time the caller reads again
    void Send(const std::uint8_t* data, std::size_t n) override {
        FakeLine::Send(data, n);
        // The caller stops reading once the first 64 bytes are out.
        if (!stalled && room == 0) {
            stalled = true;
            returnsAtMs = ClockMs() + stallMs;
        }
    }
    void Pump() override {
        FakeLine::Pump();
        if (ClockMs() >= returnsAtMs) room = capacity;
    }
};

TEST_F(UartDriver, StalledCallerMissesNoByte) {
    struct Case {
        double stallMs;
        bool whole;
    } cases[] = {{20000, true}, {40000, false}};
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>('a' + i % 26);
    for (const Case& c : cases) {
        StallingLine* stalling = AttachFakeLine<StallingLine>(2);
        stalling->stallMs = c.stallMs;
        UartReset();
        Open();
        for (char b : bytes) UartSend(static_cast<unsigned char>(b));
        PlatformWait(0);
        EXPECT_TRUE(stalling->stalled);
        EXPECT_EQ(bytes.compare(0, stalling->sent.size(), stalling->sent), 0) << c.stallMs << ": " << stalling->sent;
        if (c.whole) {
            EXPECT_EQ(stalling->sent, bytes) << c.stallMs;
            EXPECT_TRUE(UartCarrier());
        } else {
            EXPECT_EQ(stalling->sent.size(), 64u) << c.stallMs;
            EXPECT_FALSE(UartCarrier()) << c.stallMs;
            EXPECT_EQ(stalling->dtrDrops, 1) << c.stallMs;
        }
        UartClose();
    }
}

TEST_F(UartDriver, LostCarrierEndsTheXoffWait) {
    Open();
    Receive({0x13});
    ASSERT_TRUE(Uart.outputHeld);
    line->carrier = false;
    UartSend('A');
    PlatformWait(0);
    EXPECT_EQ(line->sent, "A");
}

TEST_F(UartDriver, CarrierAndRingFollowTheModemStatus) {
    Open();
    struct Case {
        bool carrier, ring;
    } cases[] = {{true, false}, {false, true}, {false, false}, {true, true}};
    for (const Case& c : cases) {
        line->carrier = c.carrier;
        line->ring = c.ring;
        EXPECT_EQ(UartCarrier(), c.carrier);
        EXPECT_EQ(UartRing(), c.ring);
    }
}

TEST_F(UartDriver, PortOutsideTheTableWithoutOverrideIsRefused) {
    PortOut(0x21, 0xFF);
    EXPECT_FALSE(UartOpen(9, 9600, 0, 0, 0, 8, 'N', 1));
    EXPECT_FALSE(Uart.open);
    EXPECT_EQ(PortIn(0x21), 0xFF);
    EXPECT_EQ(UartTableBase(0), 0);
    EXPECT_EQ(UartTableBase(8), 0x5228);
    EXPECT_EQ(UartTableIrq(1), 4);
}

// The driver's port table and the machine's placement of each port's chip
// are one table: on every COM port the driver finds the chip where it
// opens the port (its scratch register answers) and gets its received
// bytes through the IRQ it hooked.
TEST_F(UartDriver, DriverFindsEveryPortsChipWhereTheMachinePutsIt) {
    for (int com = 1; com <= 8; ++com) {
        SCOPED_TRACE(com);
        MachineStartHeadless();
        line = AttachFakeLine<ScriptLine>(com);
        UartReset();
        ASSERT_TRUE(UartOpen(com, 9600, 0, 0, 0, 8, 'N', 1));
        PortOut(static_cast<std::uint16_t>(Uart.base + 7), 0x5A);
        EXPECT_EQ(PortIn(static_cast<std::uint16_t>(Uart.base + 7)), 0x5A);
        Receive({'x'});
        ASSERT_TRUE(UartCharReady());
        EXPECT_EQ(UartRead(), 'x');
        UartClose();
    }
}

}  // namespace

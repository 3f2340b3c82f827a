// The port interface: the speed-0 rule, the driver choice and the line
// ends, over a UART model with a scripted line and over a recording FOSSIL.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/comm/port.h"
#include "kit/comm/uart.h"
#include "kit/comm/uart_internal.h"
#include "kit/session/globals.h"
#include "kit/session/globals_internal.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/hw/pc.h"
#include "platform/line/line.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"
#include "tests/support/fake_line.h"

namespace {

// Checks which driver the port calls reach and when they must leave the line alone. The fixture
// puts a fake line on COM1 and RecordingFossil on interrupt 14h, so the path taken is visible:
// driver 2 sends into the line's own text, driver 1 into fossilSent, with its calls logged in
// fossilCalls. These two globals outlive a test, so SetUp empties them.
std::vector<Registers> fossilCalls;
std::string fossilSent;

void RecordingFossil(Registers& r) {
    // Stored before an answer is written, so the log holds the registers as the caller passed
    // them.
    fossilCalls.push_back(r);
    if (r.ah() == 0x01) fossilSent += static_cast<char>(r.al());
    if (r.ah() == 0x04) r.ax = 0x1954;
    if (r.ah() == 0x03) r.ax = 0x80;
    if (r.ah() == 0x0C) r.ax = 'k';
    if (r.ah() == 0x02) r.ax = 'k';
}

class PortInterface : public ::testing::Test {
protected:
    FakeLine* line = nullptr;

    void SetUp() override {
        ResetKitState();
        MachineStartHeadless();
        DosSetTestClock({2026, 12, 22, 10, 0, 0, 0}, 1000.0);
        Attach(1, -1, -1);
        UartReset();
        SetSoftwareInterrupt(0x14, RecordingFossil);
        fossilCalls.clear();
        fossilSent.clear();
        Config.ComPort = 1;
        Config.ComBaud = 9600;
        Config.ComDriver = 2;
        Config.ComParity = 'N';
        Config.ComDataBits = 8;
        Config.ComStopBits = 1;
    }
    void TearDown() override {
        UartClose();
        ResetKitState();
    }
    void Attach(int com, int base, int irq) { line = AttachFakeLine(com, base, irq); }
    std::string SentToLine() {
        // Gives the platform a turn first, so that bytes still on their way out are in the text
        // when it is read.
        PlatformWait(0);
        return line->sent;
    }
};

TEST_F(PortInterface, NoSpeedMeansNoPortWhateverTheDriver) {
    Config.ComBaud = 0;
    for (int driver : {1, 2}) {
        SCOPED_TRACE(driver);
        Config.ComDriver = static_cast<std::uint8_t>(driver);
        // IRQs are all masked beforehand, so a PortOpen that let IRQ 4 through would show in the
        // mask read back below.
        PortOut(0x21, 0xFF);
        // With input waiting, a false PortCharReady comes from the zero speed and not from an
        // empty line.
        line->input = {'a', 'b'};
        std::size_t dtrBefore = line->dtr.size();
        PortOpen();
        EXPECT_FALSE(Uart.open);
        EXPECT_EQ(GetIntVec(0x0C), nullptr);
        EXPECT_EQ(PortIn(0x21), 0xFF);
        PortSend(Str255("hello"));
        PortSendLine(Str255("hello"));
        EXPECT_FALSE(PortCharReady());
        EXPECT_FALSE(PortCarrier());
        EXPECT_FALSE(PortRing());
        EXPECT_EQ(PortRead(), 0);
        PortPurge();
        PortHangUp();
        PortClose();
        EXPECT_EQ(SentToLine(), "");
        EXPECT_EQ(line->dtr.size(), dtrBefore);
        EXPECT_TRUE(fossilCalls.empty());
    }
}

TEST_F(PortInterface, UnknownDriverIsSilent) {
    // The speed is valid here, so only the driver number, neither 1 nor 2, keeps the port shut.
    Config.ComDriver = 3;
    line->input = {'a'};
    PortOpen();
    EXPECT_FALSE(Uart.open);
    PortSendLine(Str255("hello"));
    EXPECT_FALSE(PortCharReady());
    EXPECT_FALSE(PortCarrier());
    EXPECT_FALSE(PortRing());
    PortHangUp();
    EXPECT_EQ(SentToLine(), "");
    EXPECT_TRUE(fossilCalls.empty());
}

TEST_F(PortInterface, LineEndsDependOnTheDriver) {
    struct Case {
        int driver;
        const char* text;
        std::string sent;
    } cases[] = {
        {2, "AB", "AB\n\r"},
        {2, "", "\n\r"},
        {1, "AB", "AB\r\n"},
        {1, "", "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.driver << " '" << c.text << "'");
        Config.ComDriver = static_cast<std::uint8_t>(c.driver);
        // Both texts grow from round to round; uncleared, the second case would find the line end
        // of the first in front of its own.
        line->sent.clear();
        fossilSent.clear();
        PortOpen();
        PortSendLine(Str255(c.text));
        EXPECT_EQ(c.driver == 2 ? SentToLine() : fossilSent, c.sent);
        PortClose();
    }
}

TEST_F(PortInterface, UartPathCarriesBytesBothWays) {
    PortOpen();
    ASSERT_TRUE(Uart.open);
    PortSend(Str255("hi"));
    EXPECT_EQ(SentToLine(), "hi");
    line->input = {'o', 'k'};
    PlatformWait(0);
    ASSERT_TRUE(PortCharReady());
    EXPECT_EQ(PortRead(), 'o');
    EXPECT_EQ(PortRead(), 'k');
    EXPECT_TRUE(PortCarrier());
    line->carrier = false;
    EXPECT_FALSE(PortCarrier());
    PortClose();
    EXPECT_FALSE(Uart.open);
}

TEST_F(PortInterface, BaseAndVectorTextsWithAnIrqOverride) {
    struct Case {
        std::uint8_t irq;
        const char* base;
        const char* vector;
        bool opens;
        std::uint16_t wantBase, wantIrq, wantVector;
    } cases[] = {
        {5, "$2E8", "13", true, 0x2E8, 5, 13},
        {5, "744", "$0D", true, 0x2E8, 5, 13},
        {0, "$2E8", "13", true, 0x3F8, 4, 12},  // no override: the table
        {5, "zz", "13", false, 0, 0, 0},        // not a number: 0, no chip
    };
    // COM1 keeps its line from SetUp and ComPort stays 1, so the row without an override finds a
    // chip at 3F8h. 744 is 2E8h, and $0D is 13, the vector of IRQ 5 (8 + 5).
    Attach(4, 0x2E8, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        UartReset();
        Config.ComIrq = c.irq;
        Config.ComBaseText.Set(c.base);
        Config.ComVectorText.Set(c.vector);
        PortOpen();
        EXPECT_EQ(Uart.open, c.opens);
        if (c.opens) {
            EXPECT_EQ(Uart.base, c.wantBase);
            EXPECT_EQ(Uart.irq, c.wantIrq);
            EXPECT_EQ(Uart.vector, c.wantVector);
        }
        PortClose();
    }
}

TEST_F(PortInterface, SpeedReachesTheDriverInFull) {
    // This speed does not fit in 16 bits: cut to 49664 it would give divisor 2 instead of 115200 /
    // 115200 = 1.
    Config.ComBaud = 115200;
    EXPECT_EQ(PortSpeed(), 115200u);
    PortOpen();
    std::uint8_t lcr = PortIn(0x3FB);
    // Bit 7 of the line control register turns 3F8h and 3F9h into the low and high divisor bytes;
    // writing the old value back ends that.
    PortOut(0x3FB, lcr | 0x80);
    EXPECT_EQ(PortIn(0x3F8), 1);
    EXPECT_EQ(PortIn(0x3F9), 0);
    PortOut(0x3FB, lcr);
}

TEST_F(PortInterface, FossilPathCallsTheDriver) {
    Config.ComDriver = 1;
    Config.ComPort = 2;
    PortOpen();
    ASSERT_EQ(fossilCalls.size(), 2u);
    EXPECT_EQ(fossilCalls[0].ah(), 0x04);
    EXPECT_EQ(fossilCalls[1].ah(), 0x00);
    // E3h is 111 00 0 11 in bits: 9600 baud, no parity, one stop bit, eight data bits. DX counts
    // ports from 0, so COM2 is 1.
    EXPECT_EQ(fossilCalls[1].al(), 0xE3);
    EXPECT_EQ(fossilCalls[1].dx, 1);
    EXPECT_FALSE(Uart.open);

    fossilCalls.clear();
    PortClose();  // the port stays active for the BBS
    EXPECT_TRUE(fossilCalls.empty());
    PortPurge();
    ASSERT_EQ(fossilCalls.size(), 1u);
    EXPECT_EQ(fossilCalls[0].ah(), 0x08);
    EXPECT_TRUE(PortCharReady());
    EXPECT_EQ(PortRead(), 'k');
    EXPECT_TRUE(PortCarrier());
}

}  // namespace

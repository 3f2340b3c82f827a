// The FOSSIL layer's register traffic through interrupt 14h, seen by a
// recording service installed in place of a resident driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "kit/comm/fossil.h"
#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/hw/pc.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"

namespace {

// The recording driver: every call's registers as the layer filled them,
// and a small modem behind it.
struct RecordingFossil {
    std::vector<Registers> calls;
    bool present = true;
    bool carrier = true;
    bool carrierDropsWithDtr = false;
    std::deque<std::uint8_t> waiting;
} fossil;

void FossilService(Registers& r) {
    fossil.calls.push_back(r);
    switch (r.ah()) {
    case 0x04: r.ax = fossil.present ? 0x1954 : 0x0000; break;
    case 0x03: r.ax = fossil.carrier ? 0x0080 : 0x0000; break;
    case 0x0C: r.ax = fossil.waiting.empty() ? 0xFFFF : fossil.waiting.front(); break;
    case 0x02:
        r.ax = fossil.waiting.empty() ? 0 : fossil.waiting.front();
        if (!fossil.waiting.empty()) fossil.waiting.pop_front();
        break;
    case 0x06:
        if (r.al() == 0 && fossil.carrierDropsWithDtr) fossil.carrier = false;
        break;
    default: break;
    }
}

double ClockMs() {
    DosDateTime t = DosNow();
    return ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.hundredths * 10.0;
}

// Rows 1..4 of the local screen, trailing spaces removed, with the rule
// and the bullet written as "-" and "*".
void ShowScreenRows() {
    std::string text;
    for (int y = 1; y <= 4; ++y) {
        std::string row;
        for (int x = 1; x <= 80; ++x) {
            unsigned char c = CrtCellChar(x, y);
            row += c == 0xC4 ? '-' : c == 0xFE ? '*' : static_cast<char>(c);
        }
        row.erase(row.find_last_not_of(' ') + 1);
        text += row + "\n";
    }
    std::fputs(text.c_str(), stderr);
}

class FossilDriver : public ::testing::Test {
protected:
    void SetUp() override {
        MachineStartHeadless();
        DosSetTestClock({2026, 12, 22, 10, 0, 0, 0}, 100.0);
        SetSoftwareInterrupt(0x14, FossilService);
        fossil = RecordingFossil{};
    }
    // Bytes handed to function 01h, in order.
    static std::string SentBytes() {
        std::string s;
        for (const Registers& r : fossil.calls)
            if (r.ah() == 0x01) s += static_cast<char>(r.al());
        return s;
    }
    static int CallsOf(std::uint8_t function) {
        int n = 0;
        for (const Registers& r : fossil.calls) n += r.ah() == function;
        return n;
    }
};

TEST(FossilLineCode, SpeedDataParityAndStopBits) {
    struct Case {
        unsigned long speed;
        int dataBits;
        char parity;
        int stopBits;
        std::uint8_t al;
    } cases[] = {
        {9600, 8, 'N', 1, 0xE3}, {2400, 7, 'e', 1, 0xBA}, {38400, 8, 'N', 1, 0x03}, {115200, 8, 'n', 1, 0x03},
        {100, 5, 'O', 1, 0x08},  {150, 6, 'o', 2, 0x2D},  {300, 8, 'E', 2, 0x5F},   {600, 7, 'X', 1, 0x62},
        {1200, 9, 'N', 1, 0x80}, {4800, 8, 'N', 3, 0xC3}, {19200, 8, 'N', 1, 0x03},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FossilLineCode(c.speed, c.dataBits, c.parity, c.stopBits), c.al)
            << c.speed << " " << c.dataBits << c.parity << c.stopBits;
}

// Every call starts from a cleared register block; AH is the function, DX
// the port counted from 0.
TEST_F(FossilDriver, EveryCallClearsTheBlockAndNamesThePort) {
    struct Case {
        const char* name;
        std::function<void()> call;
        std::uint8_t ah, al;
    } cases[] = {
        {"init", [] { FossilInit(3, 9600, 8, 'N', 1); }, 0x00, 0xE3},
        {"send", [] { FossilSendChar(3, 'Q'); }, 0x01, 'Q'},
        {"read", [] { FossilRead(3); }, 0x02, 0},
        {"carrier", [] { FossilCarrier(3); }, 0x03, 0},
        {"detect", [] { FossilDetect(3); }, 0x04, 0},
        {"dtr low", [] { FossilSetDtr(3, false); }, 0x06, 0},
        {"dtr high", [] { FossilSetDtr(3, true); }, 0x06, 1},
        {"flush", [] { FossilFlush(3); }, 0x08, 0},
        {"ready", [] { FossilCharReady(3); }, 0x0C, 0},
        {"ring", [] { FossilRing(3); }, 0x0C, 0},
    };
    for (const Case& c : cases) {
        fossil.calls.clear();
        c.call();
        ASSERT_EQ(fossil.calls.size(), 1u) << c.name;
        const Registers& r = fossil.calls[0];
        EXPECT_EQ(r.ah(), c.ah) << c.name;
        EXPECT_EQ(r.al(), c.al) << c.name;
        EXPECT_EQ(r.dx, 2) << c.name;
        EXPECT_EQ(r.bx, 0) << c.name;
        EXPECT_EQ(r.cx, 0) << c.name;
        EXPECT_EQ(r.si | r.di | r.bp | r.ds | r.es, 0) << c.name;
    }
    fossil.calls.clear();
    FossilCarrier(1);
    EXPECT_EQ(fossil.calls.at(0).dx, 0);
}

TEST_F(FossilDriver, InitWithoutSpeedMakesNoCall) {
    FossilInit(1, 0, 8, 'N', 1);
    EXPECT_TRUE(fossil.calls.empty());
}

TEST_F(FossilDriver, TextsAndLineEnds) {
    FossilSendText(1, Str255("AB"));
    FossilSendLine(1, Str255());
    FossilSendLine(1, Str255("OK"));
    EXPECT_EQ(SentBytes(), "AB\r\nOK\r\n");
}

TEST_F(FossilDriver, ReceivingPeekingAndRing) {
    EXPECT_FALSE(FossilCharReady(1));
    EXPECT_FALSE(FossilRing(1));
    fossil.waiting = {13, 'x'};
    EXPECT_TRUE(FossilRing(1));
    EXPECT_TRUE(FossilCharReady(1));
    EXPECT_EQ(FossilRead(1), 13);  // the ring test left it waiting
    EXPECT_FALSE(FossilRing(1));
    EXPECT_TRUE(FossilCharReady(1));
    EXPECT_EQ(FossilRead(1), 'x');

    fossil.carrier = false;
    EXPECT_FALSE(FossilCarrier(1));
    fossil.carrier = true;
    EXPECT_TRUE(FossilCarrier(1));
}

TEST_F(FossilDriver, DetectReturnsWhenTheDriverAnswers) {
    FossilDetect(1);
    ASSERT_EQ(fossil.calls.size(), 1u);
    EXPECT_EQ(fossil.calls[0].ah(), 0x04);
}

TEST_F(FossilDriver, DetectEndsTheRunWithoutADriver) {
    fossil.present = false;
    // The report is on the local screen: the child shows its first rows on
    // standard error as it ends.
    EXPECT_EXIT(
        {
            DosAtExit(ShowScreenRows);
            FossilDetect(1);
        },
        ::testing::ExitedWithCode(1),
        "^TAVERN BBS System v1\\.0\n-{76}\n\\* BBS closed with errors\\.\n\\* Fossil driver is not loaded\\.\n$");
}

int DelaysMade = 0;
void CountDelay() { ++DelaysMade; }

// The DTR pulse lasts 600 ms while a modem could be there to notice it;
// a line whose carrier goes with DTR (a socket, standard output, a caller
// who left) is hung up at once. Escape and ATH0 only while carrier stays.
TEST_F(FossilDriver, HangUpEscalatesOnlyWhileTheCarrierStays) {
    struct Case {
        bool carrierBefore, dropsWithDtr;
        bool result;
        std::string sent;
        int delays;
        double ms;
    } cases[] = {
        {true, true, true, "", 0, 0},
        {false, false, true, "", 0, 0},
        {true, false, false, "+++ATH0\r\n+++ATH0\r\n+++ATH0\r\n", 7, 18600},
    };
    for (const Case& c : cases) {
        fossil = RecordingFossil{};
        fossil.carrier = c.carrierBefore;
        fossil.carrierDropsWithDtr = c.dropsWithDtr;
        DelaysMade = 0;
        DosSetBeforeWaitHook(CountDelay);
        double start = ClockMs();
        EXPECT_EQ(FossilHangUp(1), c.result);
        double took = ClockMs() - start;
        DosSetBeforeWaitHook(nullptr);
        EXPECT_EQ(SentBytes(), c.sent);
        EXPECT_EQ(DelaysMade, c.delays);
        // The delays are counted above; how long past them the clock ran
        // depends only on how busy the machine is, so it is not checked.
        EXPECT_GE(took, c.ms);
        std::vector<int> dtr;
        for (const Registers& r : fossil.calls)
            if (r.ah() == 0x06) dtr.push_back(r.al());
        EXPECT_EQ(dtr, (std::vector<int>{0, 1}));
        ASSERT_FALSE(fossil.calls.empty());
        EXPECT_EQ(fossil.calls[0].ah(), 0x06);
    }
}

}  // namespace

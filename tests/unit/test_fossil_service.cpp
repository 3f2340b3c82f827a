// The interrupt 14h FOSSIL service: register results over a scripted line.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/fossil/fossilservice.h"
#include "platform/hw/pc.h"
#include "platform/hw/pcmachine.h"
#include "platform/line/line.h"
#include "tests/support/fake_line.h"

namespace {

// A line with an 8-byte send buffer.
class ScriptLine : public FakeLine {
public:
    ScriptLine() : FakeLine(8) {}
};

// What the platform wait does to the line, set by each test.
struct WaitScript {
    int waits = 0;
    ScriptLine* line = nullptr;
    std::deque<std::uint8_t> arriving;  // one byte per wait
    bool freeRoom = false;
    bool endAfterWait = false;
};
WaitScript Script;

void ScriptedWait(int) {
    ++Script.waits;
    if (!Script.arriving.empty()) {
        Script.line->input.push_back(Script.arriving.front());
        Script.arriving.pop_front();
    }
    if (Script.freeRoom) Script.line->room = Script.line->capacity;
}

bool ScriptedEnd() { return Script.endAfterWait; }

class Fossil : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<ScriptLine>();
        line = owned.get();
        std::string error;
        ASSERT_TRUE(machine.AttachLine(1, std::move(owned), -1, -1, error));
        BindMachine(&machine);
        InstallFossilService();
        Script = WaitScript{};
        Script.line = line;
        machine.waitHook = ScriptedWait;
        machine.endRequested = ScriptedEnd;
    }
    void TearDown() override { BindMachine(nullptr); }

    Registers Call(std::uint8_t function, std::uint8_t al = 0, std::uint16_t dx = 0) {
        Registers r;
        r.set_ah(function);
        r.set_al(al);
        r.dx = dx;
        Intr(0x14, r);
        return r;
    }

    Machine machine;
    ScriptLine* line = nullptr;
};

TEST_F(Fossil, ActivationAnswersOnlyWhereALineIs) {
    Registers r = Call(0x04, 0, 0);
    EXPECT_EQ(r.ax, FossilSignature);
    EXPECT_EQ(r.bl(), FossilHighestFunction);
    EXPECT_EQ(r.bh(), FossilRevision);
    EXPECT_EQ(line->dtr, std::vector<bool>{true});
    for (std::uint16_t dx : {1, 7, 8, 0xFF}) {
        Registers none = Call(0x04, 0, dx);
        EXPECT_EQ(none.ax, 0x0400) << "DX " << dx;
        EXPECT_EQ(none.bx, 0) << "DX " << dx;
    }
}

TEST_F(Fossil, PortWithoutALineLeavesEveryRegister) {
    for (std::uint8_t f : {0x00, 0x01, 0x02, 0x03, 0x06, 0x08, 0x0A, 0x0C}) {
        Registers r = Call(f, 0x41, 3);
        EXPECT_EQ(r.ax, (f << 8) | 0x41) << "function " << int(f);
    }
    EXPECT_TRUE(line->sent.empty());
}

TEST_F(Fossil, LineParametersFromTheCode) {
    struct Case {
        std::uint8_t al;
        const char* setup;
    } cases[] = {
        {0xE3, "9600 8N1"}, {0xBA, "2400 7E1"}, {0x03, "19200 8N1"}, {0x23, "38400 8N1"}, {0x43, "300 8N1"},
        {0x63, "600 8N1"},  {0x83, "1200 8N1"}, {0xC3, "4800 8N1"},  {0xEB, "9600 8O1"},  {0xF3, "9600 8N1"},
        {0xE7, "9600 8N2"}, {0xE0, "9600 5N1"}, {0xE1, "9600 6N1"},
    };
    for (const Case& c : cases) {
        line->setups.clear();
        Registers r = Call(0x00, c.al);
        ASSERT_EQ(line->setups.size(), 1u);
        EXPECT_EQ(line->setups[0].Text(), c.setup) << "AL " << int(c.al);
        EXPECT_EQ(r.al() & 0x08, 0x08);
    }
}

TEST_F(Fossil, StatusBits) {
    struct Case {
        bool carrier, data;
        std::size_t room;
        bool pumpFrees;
        std::uint16_t ax;
    } cases[] = {
        {true, false, 8, true, 0x6088}, {false, false, 8, true, 0x6008},
        {true, true, 8, true, 0x6188},  {true, false, 0, true, 0x6088},  // full, but the pump made room
        {true, true, 0, false, 0x0188},                                  // full and stuck
    };
    for (const Case& c : cases) {
        line->carrier = c.carrier;
        Call(0x0A);  // received bytes pass through the driver's buffer
        if (c.data) line->input = {'d'};
        line->room = c.room;
        line->pumpFrees = c.pumpFrees;
        EXPECT_EQ(Call(0x03).ax, c.ax) << c.carrier << c.data << c.room;
    }
    // Status does not take the byte.
    EXPECT_EQ(Call(0x02).al(), 'd');
}

TEST_F(Fossil, PeekKeepsTheByteForTheNextRead) {
    EXPECT_EQ(Call(0x0C).ax, 0xFFFF);
    line->input = {0x0D, 'B'};
    EXPECT_EQ(Call(0x0C).ax, 0x000D);
    EXPECT_EQ(Call(0x0C).ax, 0x000D);
    EXPECT_EQ(Call(0x02).ax, 0x000D);
    EXPECT_EQ(Call(0x0C).ax, 'B');
    EXPECT_EQ(Call(0x02).ax, 'B');
    EXPECT_EQ(Call(0x0C).ax, 0xFFFF);
    EXPECT_EQ(Script.waits, 0);
}

TEST_F(Fossil, ReceiveWaitsThroughThePlatform) {
    Script.arriving = {'w'};
    EXPECT_EQ(Call(0x02).ax, 'w');
    EXPECT_EQ(Script.waits, 1);
}

TEST_F(Fossil, ReceiveGivesUpWithoutCallerOrOnTheEnd) {
    line->carrier = false;
    EXPECT_EQ(Call(0x02).ax & 0x8000, 0x8000);
    EXPECT_EQ(Script.waits, 0);

    line->carrier = true;
    Script.endAfterWait = true;
    EXPECT_EQ(Call(0x02).ax & 0x8000, 0x8000);
    EXPECT_EQ(Script.waits, 1);
}

TEST_F(Fossil, SendWaitsForRoomWithoutSpinning) {
    Registers r = Call(0x01, 'a');
    EXPECT_EQ(line->sent, "a");
    EXPECT_EQ(r.ax & 0x2000, 0x2000);
    EXPECT_EQ(Script.waits, 0);

    line->room = 0;
    line->pumpFrees = false;
    Script.freeRoom = true;
    Call(0x01, 'b');
    EXPECT_EQ(line->sent, "ab");
    EXPECT_EQ(Script.waits, 1);

    // No caller: the byte is handed over at once.
    line->room = 0;
    Script.freeRoom = false;
    line->carrier = false;
    Call(0x01, 'c');
    EXPECT_EQ(line->sent, "abc");
    EXPECT_EQ(Script.waits, 1);
}

// The caller's XOFF holds output until XON (or any other byte), as the UART
// driver holds it; XON and XOFF never reach the program as received bytes,
// and the byte that waited for XON is sent, none lost.
TEST_F(Fossil, CallersXoffHoldsOutputAndFlowBytesAreNoInput) {
    line->input = {0x13, '4', 0x11};
    Registers r = Call(0x0C);
    EXPECT_EQ(r.ax, '4');
    EXPECT_EQ(Call(0x03).ax & 0x0100, 0x0100);
    EXPECT_EQ(Call(0x02).al(), '4');
    EXPECT_EQ(Call(0x0C).ax, 0xFFFF);
    EXPECT_EQ(Call(0x03).ax & 0x0100, 0);

    struct Case {
        const char* what;
        std::deque<std::uint8_t> input, arriving;
        bool carrier, end;
        int waits;
    } cases[] = {
        {"XON releases", {0x13}, {'x', 0x11}, true, false, 1},
        {"held until XON", {0x13}, {0x13, 0x13, 0x11}, true, false, 3},
        {"XOFF then XON before the send", {0x13, 0x11}, {}, true, false, 0},
        {"carrier lost ends the hold", {0x13}, {}, false, false, 0},
        {"end of the session ends the hold", {0x13}, {}, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        line->sent.clear();
        line->carrier = c.carrier;
        Script.waits = 0;
        Script.endAfterWait = c.end;
        Call(0x0A);
        line->input = c.input;
        Script.arriving = c.arriving;
        Call(0x01, 'a');
        EXPECT_EQ(line->sent, "a");
        EXPECT_EQ(Script.waits, c.waits);
        // Only bytes other than XON and XOFF are received.
        std::string got;
        while (Call(0x0C).ax != 0xFFFF) got += static_cast<char>(Call(0x02).al());
        EXPECT_EQ(got, c.waits == 1 && c.arriving.size() == 2 ? "x" : "");
    }
}

TEST_F(Fossil, DtrFlushAndPurge) {
    Call(0x06, 0);
    Call(0x06, 1);
    EXPECT_EQ(line->dtr, (std::vector<bool>{false, true}));
    Call(0x08);
    EXPECT_EQ(line->drains, 1);
    line->input = {'1', '2', '3'};
    Call(0x0A);
    EXPECT_TRUE(line->input.empty());
    // Deactivation leaves the line alone.
    Call(0x05);
    EXPECT_EQ(line->dtr.size(), 2u);
}

TEST_F(Fossil, SpeedCodeTable) {
    const unsigned long speeds[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
    for (int code = 0; code < 8; ++code) EXPECT_EQ(FossilCodeSpeed(std::uint8_t(code << 5 | 0x1F)), speeds[code]);
}

// A socket line the machine opens, as COM1 of its own machine with the
// FOSSIL installed; the caller's end is peer.
struct SocketMachine {
    Machine machine;
    int peer = -1;
    explicit SocketMachine(bool telnet) {
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        peer = sv[1];
        LineSettings settings;
        settings.type = "nullmodem";
        settings.socketFd = sv[0];
        settings.telnet = telnet;
        settings.utf8Given = true;
        std::string error;
        std::unique_ptr<HostLine> owned = OpenHostLine(settings, error);
        EXPECT_TRUE(owned) << error;
        EXPECT_TRUE(machine.AttachLine(1, std::move(owned), -1, -1, error)) << error;
        BindMachine(&machine);
        InstallFossilService();
    }
    ~SocketMachine() {
        BindMachine(nullptr);
        if (peer >= 0) close(peer);
    }
    HostLine& Line() { return *machine.Line(1); }
    // Everything the caller has received once the line is drained.
    std::string Received() {
        Line().Drain();
        std::string got;
        char buf[65536];
        pollfd p{peer, POLLIN, 0};
        while (poll(&p, 1, 0) > 0) {
            ssize_t n = read(peer, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
};

// Function 01h as the kit's driver makes it (IntrAxDx: AX and DX only,
// the service's quick entry first) or with a whole register block (Intr).
std::uint16_t SendThrough(bool axDx, std::uint8_t b) {
    if (axDx) return IntrAxDx(0x14, static_cast<std::uint16_t>(0x0100 | b), 0);
    Registers send;
    send.set_ah(0x01);
    send.set_al(b);
    Intr(0x14, send);
    return send.ax;
}

// On a line the machine opens (a socket), function 01h takes a quicker
// path in the usual case, through either call; its result is the status
// the general path gives (function 03h right after), at every fill of the
// line's buffer, for bytes that go as they are and bytes telnet must
// escape, with a key the caller typed waiting (data ready) and after it
// was read, and every byte reaches the caller in order.
TEST(FossilOnASocket, SendAnswersAsTheStatusDoes) {
    for (bool telnet : {false, true}) {
        for (bool axDx : {false, true}) {
            SCOPED_TRACE(std::string(telnet ? "telnet" : "raw") + (axDx ? " IntrAxDx" : " Intr"));
            SocketMachine pc(telnet);
            std::string sent;
            for (int i = 0; i < 40000; ++i) {
                const std::uint8_t b = i % 97 == 0 ? 0xFF : i % 89 == 0 ? '\r' : static_cast<std::uint8_t>('a' + i % 26);
                sent.push_back(static_cast<char>(b));
                if (i % 1000 == 300) {  // a key arrives: the next call takes it in
                    ASSERT_EQ(write(pc.peer, "k", 1), 1);
                    pc.Line().Pump();
                    ASSERT_GT(pc.Line().InputCount(), 0u);
                }
                if (i % 1000 == 700) {  // the door reads it
                    Registers read;
                    read.set_ah(0x02);
                    Intr(0x14, read);
                    ASSERT_EQ(read.ax, 'k') << "byte " << i;
                }
                const std::uint16_t ax = SendThrough(axDx, b);
                Registers status;
                status.set_ah(0x03);
                Intr(0x14, status);
                ASSERT_EQ(ax, status.ax) << "byte " << i;
                const bool keyWaiting = i % 1000 >= 300 && i % 1000 < 700;
                ASSERT_EQ((ax & 0x0100) != 0, keyWaiting) << "byte " << i;
            }
            const std::string got = pc.Received();
            // What telnet adds: the offer first, FFh doubled, a CR not followed by LF as CR NUL.
            std::string expected;
            for (char c : sent) {
                expected.push_back(c);
                if (telnet && c == '\xFF') expected.push_back(c);
                if (telnet && c == '\r') expected.push_back('\0');
            }
            ASSERT_GE(got.size(), expected.size());
            EXPECT_EQ(got.substr(got.size() - expected.size()), expected);
        }
    }
}

// A service installed after the FOSSIL gets every call, those made through
// IntrAxDx too, with a block cleared but for AX and DX.
std::vector<Registers> Recorded;
void Record(Registers& r) {
    Recorded.push_back(r);
    r.ax = 0x1234;
}

TEST(FossilOnASocket, ServiceInstalledLaterTakesEveryCall) {
    SocketMachine pc(false);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(IntrAxDx(0x14, 0x0141, 0) & 0x2080, 0x2080);  // room and carrier
    Recorded.clear();
    SetSoftwareInterrupt(0x14, Record);
    EXPECT_EQ(IntrAxDx(0x14, 0x0142, 0), 0x1234);
    ASSERT_EQ(Recorded.size(), 1u);
    Registers expected;
    expected.ax = 0x0142;
    EXPECT_EQ(std::memcmp(&Recorded[0], &expected, sizeof expected), 0);
    InstallFossilService();
    for (int i = 0; i < 2; ++i) EXPECT_EQ(IntrAxDx(0x14, 0x0143, 0) & 0x2080, 0x2080);
    EXPECT_EQ(Recorded.size(), 1u);
    EXPECT_EQ(pc.Received(), "AACC");
    // With no machine bound nothing serves a call, also one installed
    // meanwhile: AX comes back as it went.
    BindMachine(nullptr);
    SetSoftwareInterrupt(0x14, Record, [](Machine&, std::uint16_t, std::uint16_t) -> std::uint16_t { return 0x1234; });
    EXPECT_EQ(IntrAxDx(0x14, 0x0144, 0), 0x0144);
    EXPECT_EQ(Recorded.size(), 1u);
}

// The caller's XOFF, arrived on the socket, holds the next byte however it
// is sent, until the caller's XON, also when another call (the kit's
// carrier check) took the XOFF in before the send; XON and XOFF are no
// input, and a byte the caller typed meanwhile is kept.
SocketMachine* HeldPc = nullptr;
int HeldWaits = 0;
void ReleaseOnWait(int) {
    ++HeldWaits;
    if (HeldWaits == 2) {
        EXPECT_EQ(write(HeldPc->peer, "k\x11", 2), 2);
    }
    HeldPc->Line().Pump();
}

TEST(FossilOnASocket, CallersXoffHoldsEveryWayOfSending) {
    for (int way = 0; way < 4; ++way) {
        const bool axDx = way & 1, statusFirst = way & 2;
        SCOPED_TRACE(std::string(axDx ? "IntrAxDx" : "Intr") + (statusFirst ? ", status first" : ""));
        SocketMachine pc(false);
        HeldPc = &pc;
        HeldWaits = 0;
        pc.machine.waitHook = ReleaseOnWait;
        SendThrough(axDx, 'a');
        ASSERT_EQ(write(pc.peer, "\x13", 1), 1);
        for (int i = 0; i < 100 && pc.Line().InputCount() == 0; ++i) {
            poll(nullptr, 0, 1);
            pc.Line().Pump();
        }
        if (statusFirst) {
            Registers status;
            status.set_ah(0x03);
            Intr(0x14, status);
        }
        SendThrough(axDx, 'b');
        EXPECT_EQ(HeldWaits, 2);  // held through the first wait, XON at the second
        SendThrough(axDx, 'c');
        EXPECT_EQ(HeldWaits, 2);
        EXPECT_EQ(pc.Received(), "abc");
        Registers peek;
        peek.set_ah(0x0C);
        Intr(0x14, peek);
        EXPECT_EQ(peek.ax, 'k');
    }
}

}  // namespace

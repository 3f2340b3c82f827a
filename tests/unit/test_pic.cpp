// The 8259 master controller and the delivery of interrupts to vectors.
#include <gtest/gtest.h>

#include <string>

#include "platform/hw/pc.h"
#include "platform/hw/pcmachine.h"
#include "platform/hw/pic.h"
#include "platform/line/line.h"
#include "tests/support/fake_line.h"

namespace {

// A line that only hands out its input; what is sent to it goes nowhere.
class InputLine : public FakeLine {
public:
    InputLine() { room = capacity = 64; }
};

TEST(Pic, MaskRegisterAtPort21) {
    Pic pic;
    EXPECT_EQ(pic.Read(1), Pic::StartMask);
    pic.Write(1, 0xA7);
    EXPECT_EQ(pic.Read(1), 0xA7);
    EXPECT_EQ(pic.Mask(), 0xA7);
}

TEST(Pic, EndOfInterruptClearsTheHighestInService) {
    struct Case {
        std::uint8_t inService, command, after;
    } cases[] = {
        {0x18, 0x20, 0x10},                                          // non-specific: IRQ 3 before IRQ 4
        {0x10, 0x20, 0x00}, {0x00, 0x20, 0x00}, {0x18, 0x64, 0x08},  // specific EOI for IRQ 4
        {0x18, 0xA0, 0x10},                                          // rotate on non-specific EOI, priorities kept
        {0x18, 0xC3, 0x18},                                          // set priority: no end of interrupt
    };
    for (const Case& c : cases) {
        Pic pic;
        for (int irq = 0; irq < 8; ++irq)
            if (c.inService & (1 << irq)) pic.Acknowledge(irq);
        pic.Write(0, c.command);
        EXPECT_EQ(pic.InService(), c.after) << "command " << int(c.command);
    }
}

TEST(Pic, Ocw3SelectsWhatPort20Reads) {
    Pic pic;
    pic.SetRequests(0x10);
    pic.Acknowledge(3);
    EXPECT_EQ(pic.Read(0), 0x10);
    pic.Write(0, 0x0B);  // read ISR
    EXPECT_EQ(pic.Read(0), 0x08);
    pic.Write(0, 0x0A);  // read IRR
    EXPECT_EQ(pic.Read(0), 0x10);
}

TEST(Pic, InitialisationSequenceIsTakenAndSetsTheVectorBase) {
    Pic pic;
    pic.Acknowledge(4);
    pic.Write(0, 0x11);  // ICW1: edge, cascade, ICW4 follows
    EXPECT_EQ(pic.InService(), 0);
    pic.Write(1, 0x08);  // ICW2
    pic.Write(1, 0x04);  // ICW3
    pic.Write(1, 0x01);  // ICW4
    EXPECT_EQ(pic.Mask(), 0x00);
    pic.Write(1, 0xEF);  // now OCW1
    EXPECT_EQ(pic.Mask(), 0xEF);
    EXPECT_EQ(pic.Vector(4), 0x0C);

    Pic single;
    single.Write(0, 0x13);  // single controller: no ICW3
    single.Write(1, 0x70);
    single.Write(1, 0x01);
    single.Write(1, 0xFE);
    EXPECT_EQ(single.Vector(0), 0x70);
    EXPECT_EQ(single.Mask(), 0xFE);
}

TEST(Pic, NextDueFollowsMaskAndNestedPriority) {
    struct Case {
        std::uint8_t requests, mask, inService;
        int due;
    } cases[] = {
        {0x10, 0x00, 0x00, 4},  {0x10, 0x10, 0x00, -1}, {0x18, 0x00, 0x00, 3}, {0x18, 0x08, 0x00, 4},
        {0x10, 0x00, 0x10, -1}, {0x10, 0x00, 0x08, -1}, {0x08, 0x00, 0x10, 3}, {0x00, 0x00, 0x00, -1},
    };
    for (const Case& c : cases) {
        Pic pic;
        pic.Write(1, c.mask);
        for (int irq = 0; irq < 8; ++irq)
            if (c.inService & (1 << irq)) pic.Acknowledge(irq);
        pic.SetRequests(c.requests);
        EXPECT_EQ(pic.NextDue(), c.due) << int(c.requests) << " " << int(c.mask) << " " << int(c.inService);
    }
}

// Interrupt delivery on a machine with a receiving UART on COM1 (IRQ 4).
struct Handled {
    int calls = 0;
    int depth = 0, maxDepth = 0;
    bool flagInside = true;
    std::string bytes;
};
Handled Seen;

// The kit's way: interrupts on, one byte, interrupts off, EOI.
void ReceiveHandler() {
    ++Seen.calls;
    Seen.maxDepth = std::max(Seen.maxDepth, ++Seen.depth);
    Seen.flagInside = BoundMachine()->interruptFlag;
    EnableInterrupts();
    Seen.bytes += static_cast<char>(PortIn(0x3F8));
    DisableInterrupts();
    PortOut(PicCommandPort, PicNonSpecificEoi);
    --Seen.depth;
}

// Ends its interrupt but never reads the byte that raised it.
void ForgetfulHandler() {
    ++Seen.calls;
    PortOut(PicCommandPort, PicNonSpecificEoi);
}

class Delivery : public ::testing::Test {
protected:
    void SetUp() override { Build(); }
    void TearDown() override { BindMachine(nullptr); }
    // A fresh machine with the receive interrupt of COM1 open end to end.
    void Build() {
        Seen = Handled{};
        owner = std::make_unique<Machine>();
        auto owned = std::make_unique<InputLine>();
        line = owned.get();
        std::string error;
        ASSERT_TRUE(owner->AttachLine(1, std::move(owned), -1, -1, error));
        BindMachine(owner.get());
        SetIntVec(0x0C, ReceiveHandler);
        PortOut(0x3F9, 0x01);  // IER: received data
        PortOut(0x3FC, 0x0B);  // MCR: DTR, RTS, OUT2
        PortOut(PicDataPort, Pic::StartMask & ~0x10);
    }
    std::unique_ptr<Machine> owner;
    InputLine* line = nullptr;
};

TEST_F(Delivery, HappensOnlyAtPlatformCalls) {
    line->input = {'a'};
    EXPECT_EQ(Seen.calls, 0);
    EXPECT_EQ(PortIn(0x2F8), 0xFF);
    EXPECT_EQ(Seen.calls, 1);
    EXPECT_EQ(Seen.bytes, "a");

    line->input = {'b'};
    PortOut(0x300, 0);
    EXPECT_EQ(Seen.bytes, "ab");

    line->input = {'c'};
    DisableInterrupts();
    PortIn(0x2F8);
    EXPECT_EQ(Seen.bytes, "ab");
    EnableInterrupts();
    EXPECT_EQ(Seen.bytes, "abc");
}

TEST_F(Delivery, EntersTheHandlerAsTheProcessorDoes) {
    line->input = {'x', 'y', 'z'};
    EnableInterrupts();
    // One byte per entry, every waiting byte taken, none nested.
    EXPECT_EQ(Seen.bytes, "xyz");
    EXPECT_EQ(Seen.calls, 3);
    EXPECT_EQ(Seen.maxDepth, 1);
    EXPECT_FALSE(Seen.flagInside);
    EXPECT_TRUE(owner->interruptFlag);
    EXPECT_EQ(owner->pic.InService(), 0);
}

TEST_F(Delivery, IsHeldBackByMaskFlagInServiceGateAndEmptyVector) {
    struct Case {
        const char* what;
        void (*arrange)(Machine&);
    } cases[] = {
        {"masked", [](Machine& m) { m.bus.Out(PicDataPort, 0xFF); }},
        {"interrupt flag clear", [](Machine& m) { m.interruptFlag = false; }},
        {"already in service", [](Machine& m) { m.pic.Acknowledge(4); }},
        {"higher priority in service", [](Machine& m) { m.pic.Acknowledge(3); }},
        {"OUT2 off", [](Machine& m) { m.bus.Out(0x3FC, 0x03); }},
        {"receive interrupt off", [](Machine& m) { m.bus.Out(0x3F9, 0x00); }},
        {"no handler", [](Machine& m) { m.vectors[0x0C] = nullptr; }},
    };
    for (const Case& c : cases) {
        Build();
        c.arrange(*owner);
        line->input = {'n'};
        EXPECT_EQ(owner->DeliverInterrupts(), 0) << c.what;
        PortIn(0x2F8);
        EXPECT_EQ(Seen.calls, 0) << c.what;
        EXPECT_EQ(line->input.size(), 1u) << c.what;
    }
}

TEST_F(Delivery, HandlerThatNeverClearsItsSourceDoesNotHang) {
    SetIntVec(0x0C, ForgetfulHandler);
    line->input = {'s'};
    PortIn(0x2F8);
    EXPECT_GT(Seen.calls, 1);
    int first = Seen.calls;
    PortIn(0x2F8);
    EXPECT_GT(Seen.calls, first);
}

TEST_F(Delivery, VectorFollowsTheIrqOfTheLine) {
    Machine other;
    std::string error;
    auto owned = std::make_unique<InputLine>();
    InputLine* l = owned.get();
    ASSERT_TRUE(other.AttachLine(2, std::move(owned), 0x2E8, 5, error));
    BindMachine(&other);
    SetIntVec(0x0D, ForgetfulHandler);
    PortOut(0x2E9, 0x01);
    PortOut(0x2EC, 0x08);
    PortOut(PicDataPort, 0xDF);
    l->input = {'v'};
    PortIn(0x2EE);
    EXPECT_GT(Seen.calls, 0);
}

}  // namespace

// Without a bound machine the port functions act on nothing: every port
// floats (FFh), writes go nowhere and no interrupt is taken; a machine that
// goes away unbinds itself, so no access reaches it afterwards.
TEST(Pic, WithoutAMachinePortsFloatAndNothingIsTaken) {
    auto check = [](const char* when) {
        for (std::uint16_t port : {0x20, 0x21, 0x3F8, 0x3FD, 0x3FE, 0x2F8, 0x0000, 0xFFFF}) {
            PortOut(port, 0x00);
            EXPECT_EQ(PortIn(port), UnmappedPortValue) << when << ", port " << port;
        }
        DisableInterrupts();
        EnableInterrupts();
        EXPECT_EQ(GetIntVec(0x0C), nullptr) << when;
    };
    BindMachine(nullptr);
    check("never bound");
    {
        Machine machine;
        std::string error;
        ASSERT_TRUE(machine.AttachLine(1, std::make_unique<FakeLine>(), -1, -1, error)) << error;
        BindMachine(&machine);
        EXPECT_NE(PortIn(0x3FD), UnmappedPortValue);
        EXPECT_NE(PortIn(0x21), UnmappedPortValue);
    }
    check("after the machine went away");
}

namespace {

// What a handler saw: each entry, with the byte it read at its chip.
std::string ChipHandlerLog;
std::uint16_t ChipHandlerBase = 0;
void ChipHandler() {
    ChipHandlerLog += '<';
    ChipHandlerLog += static_cast<char>(PortIn(ChipHandlerBase));
    PortIn(static_cast<std::uint16_t>(ChipHandlerBase + UartReg::InterruptId));
    PortOut(PicCommandPort, PicNonSpecificEoi);
}

}  // namespace

// A chip's ports found once (ChipPorts) are PortIn and PortOut of base +
// register in every respect: the same answers, the same interrupts taken
// after the same accesses, the same bytes on the line; for the first
// attached UART (found directly), another UART and a base without a chip.
TEST(Pic, ChipPortsAreThePortFunctionsOfBasePlusRegister) {
    struct Access {
        bool write;
        std::uint16_t reg;
        std::uint8_t value;
    };
    // Interrupts off, on; a byte arrives on the chip's line between accesses.
    constexpr std::uint16_t Cli = 0x100, Sti = 0x101, Arrive = 0x102;
    const Access accesses[] = {
        {false, Cli, 0},    {false, 5, 0},   {false, 0, 0},      {true, 0, 'e'},  {false, Sti, 0},    {false, 6, 0},
        {true, 3, 0x83},    {true, 0, 0x0C}, {true, 1, 0x00},    {false, 0, 0},   {false, 1, 0},      {true, 3, 0x03},
        {false, 5, 0},      {false, 6, 0},   {false, 2, 0},      {true, 1, 0x01}, {true, 4, 0x0B},    {true, 0, 'a'},
        {false, 5, 0},      {true, 4, 0x0B}, {true, 1, 0x03},    {false, 2, 0},   {true, 0, 'b'},     {false, 2, 0},
        {true, 7, 0x5A},    {false, 7, 0},   {true, 4, 0x1B},    {false, 6, 0},   {false, 6, 0},      {true, 0, 'c'},
        {false, 0, 0},      {false, 5, 0},   {true, 4, 0x03},    {false, 0, 0},   {true, 1, 0x09},    {true, 4, 0x0B},
        {false, 2, 0},      {false, 6, 0},   {true, 1, 0x00},    {true, 0, 'd'},  {false, 4, 0},      {false, 3, 0},
        {true, 1, 0x01},    {false, 0, 0},   {false, 0, 0},      {false, 0, 0},   {false, Arrive, 0}, {false, 5, 0},
        {false, Arrive, 0}, {false, 6, 0},   {false, Arrive, 0}, {true, 7, 1},    {false, Arrive, 0}, {true, 4, 0x0B},
        {false, Arrive, 0}, {true, 0, 'f'},
    };
    for (std::uint16_t base : {0x3F8, 0x2F8, 0x3E8}) {
        std::string logs[2];
        for (int found = 0; found < 2; ++found) {
            Machine machine;
            FakeLine* lines[2];
            std::string error;
            for (int com = 1; com <= 2; ++com) {
                auto line = std::make_unique<FakeLine>();
                line->input = {'x', 'y', 'z'};
                lines[com - 1] = line.get();
                ASSERT_TRUE(machine.AttachLine(com, std::move(line), -1, -1, error)) << error;
            }
            BindMachine(&machine);
            ChipHandlerLog.clear();
            ChipHandlerBase = base;
            SetIntVec(0x0C, ChipHandler);
            SetIntVec(0x0B, ChipHandler);
            PortOut(PicDataPort, 0x00);
            ChipPorts chip(base);
            std::string& log = logs[found];
            for (const Access& a : accesses) {
                std::uint8_t v = 0;
                if (a.reg == Arrive) {
                    if (base != 0x3E8) lines[base == 0x2F8]->input.push_back('q');
                } else if (a.reg == Cli) {
                    if (found) chip.DisableInterrupts();
                    else DisableInterrupts();
                } else if (a.reg == Sti) {
                    if (found) chip.EnableInterrupts();
                    else EnableInterrupts();
                } else if (a.write) {
                    if (found) chip.Out(a.reg, a.value);
                    else PortOut(static_cast<std::uint16_t>(base + a.reg), a.value);
                } else {
                    v = found ? chip.In(a.reg) : PortIn(static_cast<std::uint16_t>(base + a.reg));
                }
                log += std::to_string(v) + ChipHandlerLog + " ";
                ChipHandlerLog.clear();
            }
            log += lines[0]->sent + "/" + lines[1]->sent;
            BindMachine(nullptr);
        }
        EXPECT_EQ(logs[1], logs[0]) << "base " << base;
        if (base != 0x3E8) {
            EXPECT_NE(logs[0].find('<'), std::string::npos) << "base " << base << ": no interrupt taken";
        }
    }
}

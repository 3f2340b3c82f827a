// The machine glue: headless start, COM lines with their chip and FOSSIL,
// and the platform wait, which sleeps until a byte or a signal comes.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"

#include "platform/hw/pc.h"
#include "platform/hw/pcmachine.h"
#include "platform/line/line.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"
#include "tests/support/fake_line.h"

namespace {

// A line on one end of a socket pair: Pump moves bytes, and brings the
// change a test puts in onNextPump.
class SocketLine : public FakeLine {
public:
    // Takes over the descriptor, which the destructor closes; the test keeps the other end of the
    // pair.
    explicit SocketLine(int fd) : fd_(fd) {}
    ~SocketLine() override { close(fd_); }
    // Send does not enforce the limit of 256, so the comparison keeps the unsigned subtraction
    // from wrapping: with 300 bytes held the room is 0, not a huge number.
    std::size_t SendRoom() const override { return out_.size() < 256 ? 256 - out_.size() : 0; }
    void Send(const std::uint8_t* data, std::size_t n) override { out_.append(reinterpret_cast<const char*>(data), n); }
    // Sends first, then reads all that has arrived into input, and runs the test's hook last, so
    // the hook's change comes after the socket has been looked at.
    void Pump() override {
        ++pumps;
        while (!out_.empty()) {
            // MSG_DONTWAIT makes a full socket return an error instead of blocking, and the rest
            // stays in out_ for a later pump. MSG_NOSIGNAL keeps a closed peer from raising
            // SIGPIPE.
            ssize_t n = send(fd_, out_.data(), out_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n <= 0) break;
            // A stream socket may accept part of the data, so just the accepted bytes are removed.
            out_.erase(0, static_cast<std::size_t>(n));
        }
        char buf[256];
        ssize_t n;
        while ((n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT)) > 0) input.insert(input.end(), buf, buf + n);
        // The hook is emptied before it is called, so it runs once and may set a new one for the
        // pump after.
        if (onNextPump) std::exchange(onNextPump, nullptr)();
    }
    void Drain() override { Pump(); }
    int PollFd() const override { return fd_; }
    short PollEvents() const override {
        if (lost) return 0;
        // POLLOUT is asked for only while bytes are held. An idle socket is nearly always
        // writable, and asking then would end a poll at once.
        return static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT));
    }
    int SignalWatchMs() const override { return signalWatchMs; }

    std::function<void()> onNextPump;
    bool lost = false;  // the caller has gone: nothing left to poll
    // With -1 the line asks for no timed look at its signals and a wait may sleep to its limit; 0
    // means a look is due now.
    int signalWatchMs = -1;

private:
    int fd_;
    std::string out_;
};

// User plus system time of the whole process. Set against the elapsed time, it tells a sleeping
// wait from a busy loop.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The steady clock does not jump when the system time is changed, so the limits below hold.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Puts a SocketLine on COM1 of a headless machine and keeps the other end of the socket pair as
// the caller, so tests can write and read real bytes.
class MachineWait : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the start, so that clock settings inherited from the environment do not
        // reach the machine.
        unsetenv("TAVERN_CLOCK");
        unsetenv("TAVERN_CLOCK_RATE");
        MachineStartHeadless();
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        caller = fds[1];
        auto owned = std::make_unique<SocketLine>(fds[0]);
        // The raw pointer is taken before the move, which leaves owned empty. The machine owns the
        // line from then on.
        line = owned.get();
        MachineAttachLine(1, std::move(owned));
    }
    void TearDown() override {
        // The thread may still use the caller's descriptor, so it is joined before the close.
        // Destroying a joinable std::thread would also end the process.
        if (writer.joinable()) writer.join();
        close(caller);
    }
    // Something happens a little later on another thread.
    void Later(std::function<void()> what) {
        // The 100 ms let the test enter its wait first. Call this once per test: assigning to a
        // thread that is still joinable ends the process.
        writer = std::thread([what] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            what();
        });
    }
    int caller = -1;
    SocketLine* line = nullptr;
    std::thread writer;
};

TEST_F(MachineWait, HeadlessMachineHasTheLineChipAndFossil) {
    EXPECT_EQ(MachineLine(1), line);
    EXPECT_EQ(MachineLine(2), nullptr);
    // 3FDh is the line status register of COM1, and bits 60h say that the transmitter is empty.
    // COM2 has no chip, so its port reads FFh.
    EXPECT_EQ(PortIn(0x3FD) & 0x60, 0x60);
    EXPECT_EQ(PortIn(0x2FD), 0xFF);
    Registers r;
    r.set_ah(0x04);
    Intr(0x14, r);
    // Function 04h starts the FOSSIL, which answers 1954h. DX counts ports from 0, so 1 means
    // COM2; with no line there, AX comes back as it went in, 0400h.
    EXPECT_EQ(r.ax, 0x1954);
    Registers none;
    none.set_ah(0x04);
    none.dx = 1;
    Intr(0x14, none);
    EXPECT_EQ(none.ax, 0x0400);
}

TEST_F(MachineWait, WaitSendsWhatTheLineHolds) {
    PortOut(0x3F8, 'h');
    PortOut(0x3F8, 'i');
    // Even with a limit of 0 the wait pumps the line, so both bytes are in the socket when it
    // returns.
    PlatformWait(0);
    char buf[8] = {};
    ASSERT_EQ(recv(caller, buf, sizeof buf, MSG_DONTWAIT), 2);
    EXPECT_EQ(std::string(buf, 2), "hi");
}

TEST_F(MachineWait, ByteFromTheCallerEndsTheWait) {
    Later([this] { ASSERT_EQ(write(caller, "k", 1), 1); });
    auto start = std::chrono::steady_clock::now();
    double cpu = CpuSeconds();
    PlatformWait(20000);
    EXPECT_LT(Seconds(start), 10.0);
    EXPECT_LT(CpuSeconds() - cpu, 0.05);
    // The wait reports the byte by returning but does not consume it.
    EXPECT_EQ(line->PeekInput(), 'k');
}

TEST_F(MachineWait, NothingArrivingSleepsWithoutBurningTime) {
    auto start = std::chrono::steady_clock::now();
    double cpu = CpuSeconds();
    int pumps = line->pumps;
    PlatformWait(300);
    // The bound lies 50 ms under the limit to allow for timer tolerance.
    EXPECT_GE(Seconds(start), 0.25);
    EXPECT_LT(CpuSeconds() - cpu, 0.05);
    // One look before the sleep and one after: no polling loop.
    EXPECT_LE(line->pumps - pumps, 2);
}

// What a pump finds that no poll will report again (the caller gone, a ring
// beginning or ending, bytes already read), and a line whose modem signals
// are due for a look, end the wait instead of a sleep to its limit.
TEST_F(MachineWait, NewsFromThePumpAndSignalLooksEndTheWait) {
    struct Case {
        const char* name;
        std::function<void(SocketLine&)> arrange;
    };
    const Case cases[] = {
        {"caller gone", [](SocketLine& l) { l.onNextPump = [&l] { l.lost = true; }; }},
        {"ring begins", [](SocketLine& l) { l.onNextPump = [&l] { l.ring = true; }; }},
        {"ring ends",
         [](SocketLine& l) {
             // The ring is already on when the wait starts, so the pump brings a change from on to
             // off.
             l.ring = true;
             l.onNextPump = [&l] { l.ring = false; };
         }},
        {"bytes read", [](SocketLine& l) { l.onNextPump = [&l] { l.input.push_back('k'); }; }},
        {"signals due", [](SocketLine& l) { l.signalWatchMs = 0; }},
    };
    for (const Case& c : cases) {
        // All cases share one line. A signalWatchMs of 0 left from an earlier case would end the
        // next wait for the wrong reason.
        line->lost = false;
        line->ring = false;
        line->signalWatchMs = -1;
        line->input.clear();
        c.arrange(*line);
        auto start = std::chrono::steady_clock::now();
        PlatformWait(60000);
        EXPECT_LT(Seconds(start), 10.0) << c.name;
    }
}

TEST_F(MachineWait, SigtermEndsTheWaitAndAsksForTheEnd) {
    EXPECT_FALSE(PlatformEndRequested());
    Later([] { kill(getpid(), SIGTERM); });
    auto start = std::chrono::steady_clock::now();
    PlatformWait(20000);
    EXPECT_LT(Seconds(start), 10.0);
    EXPECT_TRUE(PlatformEndRequested());
    // The wake-up is spent: the next wait sleeps again.
    start = std::chrono::steady_clock::now();
    // The end request is still set here, yet the wait lasts its time: the signal's arrival cuts a
    // wait short, not the standing request.
    PlatformWait(200);
    EXPECT_GE(Seconds(start), 0.15);
    // A fresh machine starts without the request.
    MachineStartHeadless();
    EXPECT_FALSE(PlatformEndRequested());
}

TEST_F(MachineWait, SighupAsksForTheEndAndSigpipeIsHarmless) {
    // By default SIGPIPE ends the process, so reaching the next line is itself part of the test.
    raise(SIGPIPE);
    raise(SIGHUP);
    EXPECT_TRUE(PlatformEndRequested());
}

// Counts receive interrupts the way the kit's handler takes them.
int Received = 0;
// Reading 3F8h takes the byte out of the chip. Writing 20h to port 20h signals the end of the
// interrupt; without it the controller would hold back the next one.
void CountingHandler() {
    EnableInterrupts();
    PortIn(0x3F8);
    ++Received;
    DisableInterrupts();
    PortOut(0x20, 0x20);
}

TEST_F(MachineWait, BytesArrivingDuringTheWaitAreDeliveredAsInterrupts) {
    Received = 0;
    // IRQ 4 arrives at vector 0Ch. The handler is set before the chip's receive interrupt is
    // enabled, the modem control bits (OUT2 among them) are raised and mask bit 4 is cleared, so
    // no interrupt can meet the old vector.
    SetIntVec(0x0C, CountingHandler);
    PortOut(0x3F9, 0x01);
    PortOut(0x3FC, 0x0B);
    PortOut(0x21, PortIn(0x21) & ~0x10);
    Later([this] { ASSERT_EQ(write(caller, "abc", 3), 3); });
    // One wait may return before all three bytes are handled, so the loop goes on until the count
    // is reached or ten seconds have passed.
    auto start = std::chrono::steady_clock::now();
    while (Received < 3 && Seconds(start) < 10.0) PlatformWait(5000);
    EXPECT_EQ(Received, 3);
    EXPECT_EQ(line->InputCount(), 0u);
}

}  // namespace

namespace {

struct StartCase {
    const char* what;
    std::vector<std::pair<const char*, std::string>> env;
    const char* report;  // the start of the one line on standard error
};

// Clears the COM and clock settings before applying the case's own, so inherited ones cannot
// change the result. It is called inside EXPECT_EXIT, whose child process keeps the changes away
// from other tests.
void SetOnly(const std::vector<std::pair<const char*, std::string>>& env) {
    for (int com = 1; com <= 8; ++com) unsetenv(("TAVERN_COM" + std::to_string(com)).c_str());
    unsetenv("TAVERN_CLOCK");
    unsetenv("TAVERN_CLOCK_RATE");
    setenv("TAVERN_CONSOLE", "none", 1);
    for (const auto& [name, value] : env) setenv(name, value.c_str(), 1);
}

TEST(MachineStartDeathTest, BadSettingEndsTheStartWithOneLine) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // The setting names the descriptor by number, which works because the child process has the
    // socket open too.
    std::string sock = "nullmodem socket:" + std::to_string(fds[0]) + " telnet:0";
    StartCase cases[] = {
        {"unknown type", {{"TAVERN_COM1", "modem"}}, "olm: TAVERN_COM1: "},
        {"socket not open", {{"TAVERN_COM2", "nullmodem socket:987"}}, "olm: TAVERN_COM2: "},
        {"two chips at one address",
         {{"TAVERN_COM1", sock}, {"TAVERN_COM3", sock + " base:0x3F8 irq:4"}},
         "olm: TAVERN_COM3: another device answers at base 3F8h"},
    };
    for (const StartCase& c : cases) {
        EXPECT_EXIT(
            {
                SetOnly(c.env);
                MachineStart();
            },
            ::testing::ExitedWithCode(1), std::string("^") + c.report)
            << c.what;
    }
    close(fds[0]);
    close(fds[1]);
}

TEST(MachineStartDeathTest, LinesGetTheirChipAndFossil) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::string sock = "nullmodem socket:" + std::to_string(fds[0]) + " telnet:0";
    EXPECT_EXIT(
        {
            SetOnly({{"TAVERN_COM2", sock + " base:0x2E8 irq:5"}});
            MachineStart();
            Registers r;
            r.set_ah(0x04);
            r.dx = 1;
            Intr(0x14, r);
            Registers none;
            none.set_ah(0x04);
            Intr(0x14, none);
            bool chip = (PortIn(0x2ED) & 0x60) == 0x60 && PortIn(0x2FD) == 0xFF;
            PortOut(0x2E8, 'Z');
            std::fprintf(stderr, "fossil %04X %04X chip %d\n", r.ax, none.ax, chip);
            DosExit(3);
        },
        ::testing::ExitedWithCode(3), "fossil 1954 0400 chip 1");
    // The byte written to the chip reached the caller by the end.
    char b = 0;
    // The child never calls PlatformWait after writing the byte, so DosExit has to send what the
    // line still holds.
    EXPECT_EQ(recv(fds[1], &b, 1, MSG_DONTWAIT), 1);
    EXPECT_EQ(b, 'Z');
    close(fds[0]);
    close(fds[1]);
}

}  // namespace

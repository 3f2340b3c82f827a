// Host lines: what a COM port is connected to (TAVERN_COMn). A line takes
// bytes to send into a buffer and hands received bytes out of another; the
// buffers move to and from the host when the line is pumped (at every
// platform wait and when the send buffer is full), so output costs a few
// system calls, not one per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct LineSettings {
    std::string type;     // "nullmodem", "stdio", "direct"
    int listenPort = -1;  // nullmodem port:N
    std::string bindAddress = "127.0.0.1";
    int socketFd = -1;       // nullmodem socket:N
    std::string serverHost;  // nullmodem server:HOST port:N
    std::string device;      // direct realport:DEVICE
    bool carrierOn = false;  // direct carrier:on
    bool telnet = false;
    bool utf8 = false;
    bool utf8Given = false;   // utf8:0 was set: no telnet line asks the terminal type
    int base = -1, irq = -1;  // UART model placement
};

// Parses a TAVERN_COMn value; false with a one-line message.
bool ParseLineSettings(std::string_view text, LineSettings& out, std::string& error);

// The modem inputs of a line, in the places a modem status register holds them.
namespace LineInput {
constexpr std::uint8_t Cts = 0x10, Dsr = 0x20, Ring = 0x40, Carrier = 0x80;
}  // namespace LineInput

class HostLine {
public:
    virtual ~HostLine() = default;

    // Received bytes waiting (telnet removed, CP437).
    virtual std::size_t InputCount() const = 0;
    virtual int PeekInput() const = 0;  // -1 when none
    virtual int ReadInput() = 0;        // -1 when none
    // Room left in the send buffer; Send beyond it pumps first.
    virtual std::size_t SendRoom() const = 0;
    virtual void Send(const std::uint8_t* data, std::size_t n) = 0;
    // Sends one byte when the send buffer has room for it now, without
    // pumping or waiting; false (nothing sent) when it has not.
    virtual bool TrySend(std::uint8_t b) {
        if (SendRoom() == 0) return false;
        Send(&b, 1);
        return true;
    }
    // Writes buffered output and reads what has arrived, without blocking.
    virtual void Pump() = 0;
    // Waits until all buffered output has been written (or carrier is lost).
    virtual void Drain() = 0;

    // Modem signals. Carrier may wait for a first caller on a listening line.
    virtual bool Carrier() = 0;
    virtual bool Ring() = 0;
    virtual bool Cts() = 0;
    virtual bool Dsr() = 0;
    // All four modem inputs at once, as LineInput bits: what Cts, Dsr, Ring
    // and Carrier would answer, asked in that order. A UART model reads
    // them for every modem status read; a line answers them with one call.
    virtual std::uint8_t ModemInputs() {
        std::uint8_t v = 0;
        if (Cts()) v |= LineInput::Cts;
        if (Dsr()) v |= LineInput::Dsr;
        if (Ring()) v |= LineInput::Ring;
        if (Carrier()) v |= LineInput::Carrier;
        return v;
    }
    virtual void SetDtr(bool on) = 0;
    virtual void SetRts(bool on) = 0;
    virtual void Configure(unsigned long speed, int dataBits, char parity, int stopBits) = 0;

    // Descriptors to poll while the program waits, and what to poll for.
    virtual int PollFd() const = 0;  // -1 when nothing to poll
    virtual short PollEvents() const = 0;
    virtual int ExtraPollFd() const { return -1; }  // a listening socket
    // Host milliseconds a wait may sleep before this line's modem signals
    // need another look, for a line whose signals wake no poll; -1 when
    // every change of the line wakes the wait by itself.
    virtual int SignalWatchMs() const { return -1; }
};

// Opens the line for a COM port setting; nullptr with a one-line message.
std::unique_ptr<HostLine> OpenHostLine(const LineSettings& settings, std::string& error);

// Where a line reports waiting for its first caller (the local console).
void SetLineNotice(void (*notice)(std::string_view text));
// Asked when a signal interrupts a line's wait for its first caller: true
// ends the wait (the line then has no carrier), so SIGTERM and SIGHUP are
// not held up by a caller who never comes.
void SetLineWaitAbort(bool (*abort)());

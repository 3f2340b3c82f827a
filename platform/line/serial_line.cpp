// A real serial port with a modem. Speed and framing come from the UART's
// divisor and line control (or the FOSSIL's line parameters); DTR and RTS
// go to the port; DCD, CTS, RI and DSR are read from it. The kit does its
// own CTS and XON/XOFF handling, so the port runs raw with no flow control.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/line/line_kinds.h"
#include "platform/line/stream_line.h"

namespace {

// The modem status is read in bursts (the kit's carrier test reads it 1000
// times); the port's signals are fetched at most this often.
constexpr long long kSignalRefreshMs = 5;
// A change of the modem signals wakes no poll; a waiting door looks at them
// once a second, so a lost carrier ends an idle session within a second.
constexpr int kSignalWatchMs = 1000;

struct Speed {
    unsigned long bps;
    speed_t code;
};
constexpr Speed kSpeeds[] = {
    {300, B300},   {600, B600},     {1200, B1200},   {2400, B2400},   {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

speed_t NearestSpeed(unsigned long bps) {
    const Speed* best = &kSpeeds[0];
    for (const Speed& s : kSpeeds) {
        unsigned long d = s.bps > bps ? s.bps - bps : bps - s.bps;
        unsigned long bestD = best->bps > bps ? best->bps - bps : bps - best->bps;
        if (d < bestD) best = &s;
    }
    return best->code;
}

tcflag_t DataBits(int bits) {
    switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

class SerialLine final : public StreamLine {
public:
    SerialLine(const LineSettings& settings, int fd, const termios& saved)
        : StreamLine(settings), forceCarrier_(settings.carrierOn), saved_(saved) {
        TakeIo(LineIo{fd, false}, LineIo{fd, false});
        OfferTelnet();
        int bits = 0;
        if (ioctl(fd, TIOCMGET, &bits) == 0) {
            dtr_ = bits & TIOCM_DTR;
            rts_ = bits & TIOCM_RTS;
        }
        Refresh();
    }
    ~SerialLine() override {
        if (!Lost()) Drain();
        tcsetattr(In().fd, TCSANOW, &saved_);
        close(In().fd);
    }

    bool Carrier() override { return !Lost() && (forceCarrier_ || Signal(TIOCM_CD)); }
    bool Ring() override { return !Lost() && Signal(TIOCM_RI); }
    // A line without modem signals (carrier:on) is always ready to send.
    bool Cts() override { return forceCarrier_ || Signal(TIOCM_CTS); }
    bool Dsr() override { return forceCarrier_ || Signal(TIOCM_DSR); }
    // The same answers as the four calls, with one look at the clock.
    std::uint8_t ModemInputs() override {
        bool lost = Lost();
        if (forceCarrier_) {
            std::uint8_t v = LineInput::Cts | LineInput::Dsr;
            if (!lost) v |= LineInput::Carrier | (Signal(TIOCM_RI) ? LineInput::Ring : 0);
            return v;
        }
        if (LineNowMs() - refreshedMs_ >= kSignalRefreshMs) Refresh();
        std::uint8_t v = 0;
        if (signals_ & TIOCM_CTS) v |= LineInput::Cts;
        if (signals_ & TIOCM_DSR) v |= LineInput::Dsr;
        if (!lost && (signals_ & TIOCM_RI)) v |= LineInput::Ring;
        if (!lost && (signals_ & TIOCM_CD)) v |= LineInput::Carrier;
        return v;
    }
    void SetDtr(bool on) override {
        // What the door sent before hanging up still goes out first.
        if (dtr_ && !on && !Lost()) Drain();
        SetSignal(TIOCM_DTR, on, dtr_);
    }
    void SetRts(bool on) override { SetSignal(TIOCM_RTS, on, rts_); }
    void Configure(unsigned long speed, int dataBits, char parity, int stopBits) override;
    int SignalWatchMs() const override { return kSignalWatchMs; }

protected:
    void AfterPump() override { Refresh(); }

private:
    bool Signal(int bit) {
        if (LineNowMs() - refreshedMs_ >= kSignalRefreshMs) Refresh();
        return (signals_ & bit) != 0;
    }
    void Refresh() {
        refreshedMs_ = LineNowMs();
        int bits = 0;
        // A device without modem signals (a pty) reports none.
        signals_ = ioctl(In().fd, TIOCMGET, &bits) == 0 ? bits : 0;
    }
    void SetSignal(int bit, bool on, bool& state) {
        if (state == on) return;  // the kit rewrites the modem control register per byte
        state = on;
        ioctl(In().fd, on ? TIOCMBIS : TIOCMBIC, &bit);
    }

    bool forceCarrier_;
    termios saved_;
    bool dtr_ = true, rts_ = true;
    int signals_ = 0;
    long long refreshedMs_ = 0;
    unsigned long speed_ = 0;
    int dataBits_ = 0, stopBits_ = 0;
    char parity_ = 0;
};

void SerialLine::Configure(unsigned long speed, int dataBits, char parity, int stopBits) {
    if (speed == speed_ && dataBits == dataBits_ && parity == parity_ && stopBits == stopBits_) return;
    speed_ = speed;
    dataBits_ = dataBits;
    parity_ = parity;
    stopBits_ = stopBits;
    termios t{};
    if (tcgetattr(In().fd, &t) != 0) return;
    if (speed > 0) {
        cfsetispeed(&t, NearestSpeed(speed));
        cfsetospeed(&t, NearestSpeed(speed));
    }
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    t.c_cflag |= DataBits(dataBits);
    if (parity == 'E' || parity == 'e') t.c_cflag |= PARENB;
    if (parity == 'O' || parity == 'o') t.c_cflag |= PARENB | PARODD;
    if (stopBits == 2) t.c_cflag |= CSTOPB;
    tcsetattr(In().fd, TCSANOW, &t);
}

}  // namespace

std::unique_ptr<HostLine> OpenSerialLine(const LineSettings& settings, std::string& error) {
    int fd = open(settings.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + settings.device + ": " + std::strerror(errno);
        return nullptr;
    }
    termios saved{};
    if (tcgetattr(fd, &saved) != 0) {
        error = settings.device + " is not a serial port";
        close(fd);
        return nullptr;
    }
    termios raw = saved;
    cfmakeraw(&raw);
    // CLOCAL: carrier is watched through the modem status, not by the
    // kernel (no blocking open, no hang-up of the descriptor); no HUPCL, so
    // closing the port leaves the caller connected for the BBS.
    raw.c_cflag |= CLOCAL | CREAD;
    raw.c_cflag &= ~(CRTSCTS | HUPCL);
    raw.c_iflag &= ~(IXON | IXOFF | IXANY);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        error = "cannot set up " + settings.device + ": " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    return std::make_unique<SerialLine>(settings, fd, saved);
}

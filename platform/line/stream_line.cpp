#include "platform/line/stream_line.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/line/terminal_type.h"

namespace {

// A caller whose side takes nothing for this long while output waits is gone.
constexpr long long kSendStallMs = 30000;
// Drain gives up when output stops moving for this long, or after the cap.
constexpr long long kDrainStallMs = 3000;
constexpr long long kDrainMaxMs = 20000;

bool Transient(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ENOBUFS; }

}  // namespace

long LineIo::Read(void* buffer, std::size_t n) const {
    return socket ? ::recv(fd, buffer, n, MSG_DONTWAIT) : ::read(fd, buffer, n);
}

long LineIo::Write(const void* buffer, std::size_t n) const {
    return socket ? ::send(fd, buffer, n, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(fd, buffer, n);
}

StreamLine::StreamLine(const LineSettings& settings)
    : utf8_(settings.utf8), charsetPending_(settings.telnet && !settings.utf8 && !settings.utf8Given) {
    if (settings.telnet) telnet_ = std::make_unique<TelnetCodec>();
    NoteSendForm();
}

// After one more wire byte at fill f, SendRoom() is (capacity - f - 1 -
// carried) / expansion, above zero while f < capacity - carried - expansion.
void StreamLine::NoteSendForm() {
    plainSends_ = !utf8_ && !charsetPending_ && in_.fd >= 0 && !lost_;
    const std::size_t carried = telnet_ ? kCarriedBytes : 0;
    sent_.LimitStores(plainSends_ ? kSendCapacity - carried - Expansion() : 0);
}

void StreamLine::OfferTelnet() {
    if (!telnet_) return;
    std::string bytes;
    telnet_->Offer(bytes);
    PrependOutput(bytes);
}

void StreamLine::SendSlow(const std::uint8_t* data, std::size_t n) {
    if (n == 0) return;
    if (charsetPending_) SettleCharset();
    everSent_ = true;
    SendQueued(data, n);
}

// Before the first byte for the caller, the caller's terminal type picks
// the character set (TerminalTypeWantsUtf8). The wait is short and ends at
// the answer or a refusal; a peer that says nothing, a requested end or a
// lost caller leaves code page 437. What the caller types meanwhile is kept.
void StreamLine::SettleCharset() {
    charsetPending_ = false;
    NoteSendForm();
    if (!Answer()) return;
    const long long deadline = LineNowMs() + kTerminalTypeWaitMs;
    for (;;) {
        Flush();
        if (lost_ || telnet_->TerminalTypeSettled()) break;
        const long long left = deadline - LineNowMs();
        bool aborted = false;
        if (left <= 0 || !LinePoll(in_.fd, POLLIN, static_cast<int>(left), &aborted)) break;
        Fill();
    }
    utf8_ = TerminalTypeWantsUtf8(telnet_->TerminalType());
    NoteSendForm();
}

bool StreamLine::TrySendSlow(std::uint8_t b) {
    if (SendRoom() == 0) return false;
    Send(&b, 1);
    return true;
}

void StreamLine::SendQueued(const std::uint8_t* data, std::size_t n) {
    while (n > 0 && !lost_) {
        std::size_t room = SendRoom();
        if (room == 0) {
            if (!WaitForRoom()) return;
            continue;
        }
        std::size_t k = std::min(n, room);
        Queue(data, k);
        data += k;
        n -= k;
    }
}

void StreamLine::Queue(const std::uint8_t* data, std::size_t n) {
    if (!utf8_) {
        // CP437 on the wire: the bytes go straight into the send buffer,
        // under telnet in its form (FFh doubled, CR NUL).
        if (telnet_)
            telnet_->Output().Encode(data, n, [this](const std::uint8_t* p, std::size_t k) { sent_.Append(p, k); });
        else sent_.Append(data, n);
        return;
    }
    AppendUtf8Wire(data, n);
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(scratch_.data());
    std::size_t len = scratch_.size();
    if (telnet_) {
        scratch2_.clear();
        telnet_->Encode(p, len, scratch2_);
        p = reinterpret_cast<const std::uint8_t*>(scratch2_.data());
        len = scratch2_.size();
    }
    sent_.Append(p, len);
}

// The kit's bytes as a UTF-8 caller wants them, into scratch_. Control codes
// stay codes (ESC, CR, LF, BEL drive the caller's terminal); only the
// characters from 80h up need a UTF-8 form. These terminals, unlike BBS
// terminals and the PC's console driver, leave the cursor where it was on a
// clear screen, so every ESC [ 2 J (also split between sends) is followed
// by ESC [ H.
void StreamLine::AppendUtf8Wire(const std::uint8_t* data, std::size_t n) {
    static constexpr std::uint8_t Clear[] = {0x1B, '[', '2', 'J'};
    scratch_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = data[i];
        if (b < 0x80) scratch_.push_back(static_cast<char>(b));
        else AppendUtf8(scratch_, Cp437ToUnicode(b));
        if (b == Clear[clearSeen_]) ++clearSeen_;
        else clearSeen_ = b == Clear[0] ? 1 : 0;
        if (clearSeen_ == sizeof Clear) {
            scratch_.append("\x1b[H");
            clearSeen_ = 0;
        }
    }
}

bool StreamLine::WaitForRoom() {
    long long lastProgress = LineNowMs();
    while (!lost_) {
        std::size_t before = sent_.Size();
        Pump();
        if (lost_) return false;
        if (SendRoom() > 0) return true;
        long long now = LineNowMs();
        if (sent_.Size() < before) lastProgress = now;
        long long left = kSendStallMs - (now - lastProgress);
        if (left <= 0) {
            LoseCarrier();
            return false;
        }
        WaitWritable(static_cast<int>(left));
    }
    return false;
}

void StreamLine::WaitWritable(int ms) {
    if (out_.fd >= 0) LinePoll(out_.fd, POLLOUT, ms);
}

void StreamLine::Pump() {
    if (Ready()) {
        Flush();
        if (!lost_) Fill();
    }
    AfterPump();
}

void StreamLine::Flush() {
    if (sent_.Empty()) return;
    long n = out_.Write(sent_.Data(), sent_.Size());
    ++stats_.writes;
    if (n > 0) sent_.Consume(static_cast<std::size_t>(n));
    else if (n < 0 && !Transient(errno)) LoseCarrier();
}

void StreamLine::Fill() {
    std::size_t n = std::min(kReadChunk, received_.Room());
    // Telnet answers go into the send buffer; a peer that floods requests
    // without taking our answers is read no faster than it reads.
    if (telnet_) n = std::min(n, sent_.Room());
    if (n == 0) return;
    long r = in_.Read(readBuffer_, n);
    ++stats_.reads;
    if (r > 0) Accept(readBuffer_, static_cast<std::size_t>(r));
    else if (r == 0 || !Transient(errno)) LoseCarrier();
}

void StreamLine::Accept(const std::uint8_t* raw, std::size_t n) {
    if (arrivals_ != nullptr) ++*arrivals_;
    const std::uint8_t* p = raw;
    std::size_t len = n;
    if (telnet_) {
        scratch_.clear();
        replies_.clear();
        telnet_->Decode(raw, n, scratch_, replies_);
        sent_.Append(replies_.data(), replies_.size());
        p = reinterpret_cast<const std::uint8_t*>(scratch_.data());
        len = scratch_.size();
    }
    if (!utf8_) {
        received_.Append(p, len);
        return;
    }
    scratch2_.clear();
    for (std::size_t i = 0; i < len; ++i) {
        char32_t u = 0;
        if (!decoder_.Feed(p[i], u)) continue;
        int c = u < 0x80 ? static_cast<int>(u) : UnicodeToCp437(u);
        scratch2_.push_back(static_cast<char>(c < 0 ? '?' : c));
    }
    received_.Append(scratch2_.data(), scratch2_.size());
}

void StreamLine::Drain() {
    long long start = LineNowMs(), lastProgress = start;
    while (!lost_ && !sent_.Empty()) {
        std::size_t before = sent_.Size();
        Pump();  // a listening line answers (or waits for) its caller here
        if (lost_ || sent_.Empty() || in_.fd < 0) return;
        long long now = LineNowMs();
        if (sent_.Size() < before) lastProgress = now;
        long long left = std::min(kDrainStallMs - (now - lastProgress), kDrainMaxMs - (now - start));
        if (left <= 0) return;
        WaitWritable(static_cast<int>(left));
    }
}

short StreamLine::PollEvents() const {
    if (lost_ || in_.fd < 0) return 0;
    short events = 0;
    if (received_.Room() > 0 && (!telnet_ || sent_.Room() > 0)) events |= POLLIN;
    if (!sent_.Empty() && out_.fd == in_.fd) events |= POLLOUT;
    return events;
}

int StreamLine::PollFd() const { return PollEvents() ? in_.fd : -1; }

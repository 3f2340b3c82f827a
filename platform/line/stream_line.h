// The part every host line shares: a send buffer written at Pump with one
// write, a receive buffer filled at Pump with one read, telnet and UTF-8
// conversion between the kit's CP437 bytes and the wire, and carrier loss
// on end of file or a dead connection. The kinds of line add how they
// connect and what their modem signals are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos/cp437.h"
#include "platform/line/byte_queue.h"
#include "platform/line/line.h"
#include "platform/line/telnet_codec.h"

// Reads and writes on one descriptor without blocking; sockets use
// MSG_DONTWAIT (so a socket shared with the BBS keeps its own flags) and
// never raise SIGPIPE.
struct LineIo {
    int fd = -1;
    bool socket = false;
    long Read(void* buffer, std::size_t n) const;
    long Write(const void* buffer, std::size_t n) const;
};

struct LineStats {
    std::size_t writes = 0;  // write calls that reached the host
    std::size_t reads = 0;
};

class StreamLine : public HostLine {
public:
    static constexpr std::size_t kSendCapacity = 16 * 1024;
    static constexpr std::size_t kReceiveCapacity = 16 * 1024;
    static constexpr std::size_t kReadChunk = 4 * 1024;

    StreamLine(const LineSettings& settings);

    // The buffer side is the same for every kind of line (final), so a
    // UART model that holds a StreamLine calls these without dispatch.
    std::size_t InputCount() const final { return received_.Size(); }
    int PeekInput() const final { return received_.Front(); }
    int ReadInput() final { return received_.Pop(); }
    std::size_t SendRoom() const final {
        // Without carrier the bytes go nowhere; never make a sender wait for room.
        std::size_t room = lost_ ? kSendCapacity : sent_.Room();
        if (!utf8_ && !telnet_) return room;
        room = room > kCarriedBytes ? room - kCarriedBytes : 0;
        return room / Expansion();
    }
    // SendRoom() >= n (n at least 1), without working out how much: the
    // question a UART model and the FOSSIL ask for every byte.
    bool HasSendRoom(std::size_t n = 1) const {
        if (lost_) return true;
        std::size_t room = sent_.Room();
        if (!utf8_ && !telnet_) return room >= n;
        return room >= kCarriedBytes + n * Expansion();
    }
    void Send(const std::uint8_t* data, std::size_t n) final {
        if (n == 1) SendByte(data[0]);
        else SendSpan(data, n);
    }
    bool TrySend(std::uint8_t b) final { return PushPlain(b) || TrySendSlow(b); }
    // One byte that goes on the wire as it is, leaving room after it
    // (SendRoom() > 0): pushed with one look at the fill and a store. False,
    // with nothing done, when the byte or the line needs more (telnet
    // escaping, UTF-8, the character set still to settle, the buffer
    // nearly full, no carrier, the send block's end reached): Send then
    // does it.
    [[gnu::always_inline]] bool SendAsIs(std::uint8_t b) { return PushPlain(b); }
    // SendAsIs, which is never taken without a caller on the line (none
    // yet, or gone: NoteSendForm): on a line without modem signals, true
    // also says that CTS, DSR and carrier are on (OnWithoutModem), which
    // the FOSSIL's quick send answers.
    [[gnu::always_inline]] bool SendAsIsWithCaller(std::uint8_t b) { return SendAsIs(b); }
    // One byte, as Send(&b, 1): the call a UART model makes per byte.
    [[gnu::always_inline]] void SendByte(std::uint8_t b) {
        if (!PushPlain(b)) SendSlow(&b, 1);
    }
    // Bytes for the caller, as Send(data, n) takes them. With room for the
    // whole span in its widest form on a line that sends CP437 (the usual
    // case) they go into the send buffer at once, under telnet in runs
    // (FFh doubled, a CR's NUL settled by the byte after it, also in the
    // next span); anything else waits for room or converts as Send does.
    [[gnu::always_inline]] void SendSpan(const std::uint8_t* data, std::size_t n) {
        if (n == 0) return;
        if (plainSends_ && HasSendRoom(n)) {
            everSent_ = true;
            Queue(data, n);
        } else {
            SendSlow(data, n);
        }
    }
    void Pump() override;
    void Drain() override;

    int PollFd() const override;
    short PollEvents() const override;

    // A line without modem signals of its own (a socket, standard input and
    // output) with its caller on: CTS, DSR and carrier on, ring off. Asked
    // for every byte a driver sends, before the kind of line's own answer
    // (Carrier, ModemInputs), which it equals; false says nothing.
    bool OnWithoutModem() const { return noModem_ && in_.fd >= 0 && !lost_; }
    // The kind of line has no modem signals (a socket, standard input and
    // output), whether its caller is on or not.
    bool WithoutModemSignals() const { return noModem_; }

    const LineStats& Stats() const { return stats_; }
    // The received bytes InputCount counts, for a UART model's data-ready.
    const ByteQueue& ReceivedBytes() const { return received_; }
    // The send buffer, for a look at where its block ends.
    const ByteQueue& SendBuffer() const { return sent_; }
    // A counter the line bumps whenever received bytes arrive (null: none),
    // so that a machine looking for a due interrupt knows when to look again.
    void CountArrivalsIn(std::uint64_t* counter) { arrivals_ = counter; }
    // The telnet side, when the line speaks telnet.
    const TelnetCodec* Telnet() const { return telnet_.get(); }
    // Whether the caller gets UTF-8; on a telnet line without utf8: this is
    // settled by the caller's terminal type before the first byte goes out.
    bool SendsUtf8() const { return utf8_; }

    // How long a telnet line waits for the caller's terminal type.
    static constexpr long long kTerminalTypeWaitMs = 2000;

protected:
    // Whether bytes can move now; a listening line may wait for its caller
    // here when output is pending.
    virtual bool Ready() { return in_.fd >= 0 && !lost_; }
    // Whether a caller is on the line; a listening line waits for one here.
    virtual bool Answer() { return in_.fd >= 0 && !lost_; }
    // Runs at every pump after the transfers (refused callers, signals).
    virtual void AfterPump() {}
    // Set by a kind of line that has no modem signals (see OnWithoutModem).
    void HasNoModem() { noModem_ = true; }
    // Carrier is gone for good: the peer closed, reset or the device failed.
    void LoseCarrier() {
        lost_ = true;
        NoteSendForm();
    }
    bool Lost() const { return lost_; }
    bool PendingOutput() const { return !sent_.Empty(); }
    // The door has sent something to the line (it talks to a caller).
    bool EverSent() const { return everSent_; }
    void PrependOutput(const std::string& bytes) { sent_.Prepend(bytes.data(), bytes.size()); }
    // A telnet caller who has just come on the line gets the offer (WILL
    // ECHO, WILL SGA, DO NAWS, DO TTYPE) ahead of anything already waiting.
    void OfferTelnet();
    // The descriptors of the caller, once one is on the line: set only
    // here, so that the plain push follows them.
    void TakeIo(LineIo in, LineIo out) {
        in_ = in;
        out_ = out;
        NoteSendForm();
    }
    const LineIo& In() const { return in_; }
    const LineIo& Out() const { return out_; }
    // Waits up to ms for the output descriptor to take bytes.
    void WaitWritable(int ms);

    std::unique_ptr<TelnetCodec> telnet_;

private:
    LineIo in_, out_;
    void Flush();
    void Fill();
    void Accept(const std::uint8_t* raw, std::size_t n);
    [[gnu::always_inline]] bool PushPlain(std::uint8_t b) {
        // The fill first: TakeAsIs moves the encoder past the byte. At the
        // block's end (once a block) Send moves the pending bytes.
        if (!sent_.CanStoreAtEnd() || (telnet_ && !telnet_->Output().TakeAsIs(b))) return false;
        everSent_ = true;
        sent_.StoreAtEnd(b);
        return true;
    }
    // Sets the send buffer's limit for plain pushes from the send form
    // (UTF-8, telnet, the character set still to settle, a caller on the
    // line, the carrier):
    // fewer bytes than this limit leave SendRoom() above zero after one more
    // wire byte; 0 while no byte goes on the wire as it is. Called wherever
    // one of them changes.
    void NoteSendForm();
    void SendSlow(const std::uint8_t* data, std::size_t n);
    void SettleCharset();
    void AppendUtf8Wire(const std::uint8_t* data, std::size_t n);
    [[gnu::noinline]] bool TrySendSlow(std::uint8_t b);
    [[gnu::noinline]] void SendQueued(const std::uint8_t* data, std::size_t n);
    void Queue(const std::uint8_t* data, std::size_t n);
    bool WaitForRoom();
    // Wire bytes a piece may add ahead of its own: the NUL owed to a CR, the
    // rest of a cursor home after a clear screen for a UTF-8 caller.
    static constexpr std::size_t kCarriedBytes = 4;
    // How many wire bytes one kit byte may become: three for a CP437 glyph in
    // UTF-8, two for a doubled FFh or a CR NUL under telnet (UTF-8 never
    // holds FFh).
    std::size_t Expansion() const {
        if (utf8_) return 3;
        return telnet_ ? 2 : 1;
    }

    bool utf8_;
    bool charsetPending_;         // a telnet line waits for the terminal type
    bool plainSends_ = false;     // bytes go on the wire as they are (NoteSendForm)
    std::uint8_t clearSeen_ = 0;  // bytes of ESC [ 2 J matched so far
    std::uint64_t* arrivals_ = nullptr;
    bool lost_ = false;
    bool noModem_ = false;
    bool everSent_ = false;
    ByteQueue sent_{kSendCapacity};
    ByteQueue received_{kReceiveCapacity};
    Utf8Decoder decoder_;
    std::string scratch_, scratch2_, replies_;
    std::uint8_t readBuffer_[kReadChunk];
    LineStats stats_;
};

// Milliseconds of a monotonic clock, for the line's own bounded waits.
long long LineNowMs();
// Waits for events on fd up to ms (-1: no limit); false on timeout. A
// signal ends the wait early only when the abort hook says so (aborted set).
bool LinePoll(int fd, short events, int ms, bool* aborted = nullptr);
// Reports through the notice hook (or standard error without one).
void LineNotice(std::string_view text);

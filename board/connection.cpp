/*
 * Carries bytes between a telnet socket and the board's CP437 texts without blocking, except in
 * Drain. Receive strips the protocol and stores raw keys, which TakeKeys converts; Send converts
 * and encodes into out_, which Flush and Drain write. Failures are not returned but set gone_,
 * which is never cleared and stops further reading and writing, so users check Gone afterwards.
 */
#include "board/connection.h"
#include "board/now.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::size_t ReadChunk = 4096;
// A caller whose output has grown this large takes nothing: gone.
constexpr std::size_t MaxPendingOutput = 1 << 20;

bool Transient(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

}  // namespace

Connection::Connection(int fd) : fd_(fd) {}

Connection::~Connection() {
    if (fd_ >= 0) close(fd_);
}

void Connection::Offer() { codec_.Offer(out_); }

void Connection::Receive() {
    if (gone_) return;
    std::uint8_t buffer[ReadChunk];
    const long n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && Transient(errno)) return;
    // Zero means the other side closed the connection in good order.
    if (n <= 0) {
        gone_ = true;
        return;
    }
    codec_.Decode(buffer, static_cast<std::size_t>(n), keys_, out_);
}

std::string Connection::TakeKeys() {
    std::string keys;
    if (!utf8_) {
        keys.swap(keys_);
        return keys;
    }
    for (char c : keys_) {
        char32_t u = 0;
        // The decoder keeps its state between calls, so a character split over two reads (C3, then
        // A9) still gives one key. One without a CP437 form becomes '?'.
        if (!decoder_.Feed(static_cast<unsigned char>(c), u)) continue;
        const int b = u < 0x80 ? static_cast<int>(u) : UnicodeToCp437(u);
        keys.push_back(static_cast<char>(b < 0 ? '?' : b));
    }
    keys_.clear();
    return keys;
}

void Connection::Send(std::string_view cp437) {
    if (gone_) return;
    std::string wire;
    if (utf8_) {
        // Control codes stay codes; only the upper half needs a UTF-8 form.
        // A UTF-8 terminal does not home the cursor on a clear screen as
        // a BBS terminal does, so ESC[2J is followed by ESC[H.
        for (std::size_t i = 0; i < cp437.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(cp437[i]);
            if (c < 0x80) wire.push_back(static_cast<char>(c));
            else AppendUtf8(wire, Cp437ToUnicode(c));
            if (c == 'J' && i >= 3 && cp437.substr(i - 3, 4) == "\x1b[2J") wire += "\x1b[H";
        }
    } else {
        wire.assign(cp437);
    }
    codec_.Encode(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size(), out_);
    if (out_.size() > MaxPendingOutput) gone_ = true;
}

void Connection::Flush() {
    while (!gone_ && !out_.empty()) {
        const long n = send(fd_, out_.data(), out_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (!Transient(errno)) gone_ = true;
            return;
        }
        // The socket may take only part; the rest stays in front for the next try.
        out_.erase(0, static_cast<std::size_t>(n));
    }
}

void Connection::Drain(int ms) {
    const long long end = NowMs() + ms;
    Flush();
    while (!gone_ && !out_.empty()) {
        // Taken from the fixed end each time, so many small writes cannot stretch the wait. Output
        // may still be pending on return.
        const long long left = end - NowMs();
        if (left <= 0) return;
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return;
        Flush();
    }
}

void Connection::HangUp() {
    // Ends the connection itself but keeps the descriptor, which the destructor closes.
    shutdown(fd_, SHUT_RDWR);
    gone_ = true;
}

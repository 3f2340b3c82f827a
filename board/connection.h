// One telnet caller's connection: bytes in and out without blocking, the
// telnet protocol of the platform's lines, and the caller's character set
// (code page 437 as BBS terminals show it, or UTF-8). Texts handed in and
// keys handed out are CP437, as everywhere in the program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dos/cp437.h"
#include "platform/line/telnet_codec.h"

class Connection {
public:
    explicit Connection(int fd);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int Fd() const { return fd_; }
    bool Gone() const { return gone_; }

    // WILL ECHO, WILL SGA, DO NAWS, DO TTYPE, as a listening line offers.
    void Offer();
    // Reads what has arrived; telnet answers are queued for the caller.
    void Receive();
    // The keys typed since the last call, in CP437.
    std::string TakeKeys();
    // Throws away keys already read (the door reads its own from now on).
    void DropKeys() { keys_.clear(); }
    void Send(std::string_view cp437);
    // Writes what the socket takes now.
    void Flush();
    bool PendingOutput() const { return !out_.empty(); }
    // Writes everything, waiting up to ms for the socket to take it.
    void Drain(int ms);
    // Ends the connection for the caller too (a copy held elsewhere
    // notices).
    void HangUp();

    void SetUtf8(bool on) { utf8_ = on; }
    bool Utf8() const { return utf8_; }
    const TelnetCodec& Telnet() const { return codec_; }

private:
    int fd_;
    bool gone_ = false;
    bool utf8_ = false;
    TelnetCodec codec_;
    Utf8Decoder decoder_;
    std::string out_;   // wire bytes for the caller
    std::string keys_;  // data bytes from the caller, as they came (telnet removed)
};

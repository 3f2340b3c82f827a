// The telnet side of a line, without any socket: bytes from the peer go in,
// the caller's data bytes and the answers owed to the peer come out.
//
// Option negotiation follows the Q method (libtelnet's telopt table): we
// echo and suppress go-ahead, ask for the window size and terminal type,
// and refuse everything else once per request, so two ends can never loop.
// Received CR NUL and CR LF become one CR; IAC IAC becomes FFh. A
// subnegotiation longer than the library's fixed buffer is thrown away up to
// its end instead of leaking into the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

struct telnet_t;
union telnet_event_t;

// The telnet escaping of data for the peer: every FFh (IAC) doubled, every
// other byte as it is. append(p, k) gets the result in runs, so plain text
// goes on in one piece.
template <typename Append>
void TelnetEscape(const std::uint8_t* in, std::size_t n, Append&& append) {
    static constexpr std::uint8_t DoubledIac[2] = {0xFF, 0xFF};
    while (n > 0) {
        const void* found = std::memchr(in, 0xFF, n);
        if (found == nullptr) {
            append(in, n);
            return;
        }
        const std::size_t run = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - in);
        if (run > 0) append(in, run);
        append(DoubledIac, 2);
        in += run + 1;
        n -= run + 1;
    }
}

class TelnetCodec {
public:
    TelnetCodec();
    ~TelnetCodec();
    TelnetCodec(const TelnetCodec&) = delete;
    TelnetCodec& operator=(const TelnetCodec&) = delete;

    // What a listening line says first: WILL ECHO, WILL SGA, DO NAWS, DO TTYPE.
    void Offer(std::string& toPeer);
    // Decodes bytes from the peer; never yields more data than it was given.
    void Decode(const std::uint8_t* in, std::size_t n, std::string& data, std::string& toPeer);
    // Escapes data for the peer (FFh doubled).
    void Encode(const std::uint8_t* in, std::size_t n, std::string& toPeer);

    // What the peer told us; 0 / empty until it did.
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    const std::string& TerminalType() const { return terminalType_; }

private:
    static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    void Handle(telnet_event_t& event);
    void TakeData(const char* buffer, std::size_t size);
    void TakeSubnegotiation(unsigned char telopt, const char* buffer, std::size_t size);

    telnet_t* telnet_ = nullptr;
    std::string* data_ = nullptr;    // where Decode puts data bytes
    std::string* toPeer_ = nullptr;  // where the library's output goes
    bool afterCr_ = false;           // last data byte was CR: drop a following NUL or LF
    bool skippingSb_ = false;        // inside an over-long subnegotiation
    bool askedTerminalType_ = false;
    int columns_ = 0, rows_ = 0;
    std::string terminalType_;
};

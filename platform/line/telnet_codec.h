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

// The telnet form of the data for the peer (RFC 854): every FFh (IAC)
// doubled, and a CR not followed by LF sent as CR NUL, so that the caller's
// telnet keeps the byte after it. A CR that ends one piece is settled by the
// first byte of the next, so a CR LF split between two sends stays CR LF.
// append(p, k) gets the result in runs, so plain text goes on in one piece.
class TelnetDataEncoder {
public:
    // Byte b handed on alone as Encode(&b, 1) hands it on, when that is b
    // itself on the wire: true for a byte other than FFh with no CR before
    // it, for a CR (whose NUL, if one is owed, the next byte settles) and
    // for the LF of a CR LF, with the CR carried over as Encode carries it.
    // False, with nothing changed, for FFh and for any other byte after a
    // CR: Encode then does them.
    bool TakeAsIs(std::uint8_t b) {
        if (b == 0xFF || (afterCr_ && b != '\n')) return false;
        afterCr_ = b == '\r';
        return true;
    }

    template <typename Append>
    void Encode(const std::uint8_t* in, std::size_t n, Append&& append) {
        static constexpr std::uint8_t DoubledIac[2] = {0xFF, 0xFF};
        static constexpr std::uint8_t Nul[1] = {0};
        if (n == 0) return;
        if (afterCr_ && in[0] != '\n') append(Nul, 1);
        afterCr_ = false;
        const std::uint8_t* const end = in + n;
        const std::uint8_t* run = in;  // the bytes not yet handed on start here
        // The next FFh and the next CR, found a run at a time.
        const std::uint8_t* iac = Find(in, end, 0xFF);
        const std::uint8_t* cr = Find(in, end, '\r');
        for (;;) {
            if (iac < cr) {
                append(run, static_cast<std::size_t>(iac - run));
                append(DoubledIac, 2);
                run = iac + 1;
                iac = Find(run, end, 0xFF);
            } else if (cr < end) {
                if (cr + 1 == end) {
                    afterCr_ = true;
                    break;
                }
                if (cr[1] != '\n') {
                    append(run, static_cast<std::size_t>(cr + 1 - run));
                    append(Nul, 1);
                    run = cr + 1;
                }
                cr = Find(cr + 1, end, '\r');
            } else {
                break;
            }
        }
        if (end > run) append(run, static_cast<std::size_t>(end - run));
    }

private:
    static const std::uint8_t* Find(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t b) {
        const void* at = std::memchr(from, b, static_cast<std::size_t>(end - from));
        return at ? static_cast<const std::uint8_t*>(at) : end;
    }

    bool afterCr_ = false;  // the last byte handed on was a CR
};

class TelnetCodec {
public:
    TelnetCodec();
    ~TelnetCodec();
    TelnetCodec(const TelnetCodec&) = delete;
    TelnetCodec& operator=(const TelnetCodec&) = delete;

    // What a telnet line says first: WILL ECHO, WILL SGA, DO NAWS, DO TTYPE.
    void Offer(std::string& toPeer);
    // Decodes bytes from the peer; never yields more data than it was given.
    void Decode(const std::uint8_t* in, std::size_t n, std::string& data, std::string& toPeer);
    // Data for the peer in telnet form (FFh doubled, CR NUL), through the
    // line's one encoder, which carries a CR over from one piece to the next.
    void Encode(const std::uint8_t* in, std::size_t n, std::string& toPeer);
    TelnetDataEncoder& Output() { return output_; }

    // What the peer told us; 0 / empty until it did.
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    const std::string& TerminalType() const { return terminalType_; }
    // The peer has named its terminal type, or refused to.
    bool TerminalTypeSettled() const { return terminalTypeSettled_; }

private:
    static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    void Handle(telnet_event_t& event);
    void TakeData(const char* buffer, std::size_t size);
    void TakeSubnegotiation(unsigned char telopt, const char* buffer, std::size_t size);
    void WatchForTerminalTypeRefusal(const std::uint8_t* in, std::size_t n);

    telnet_t* telnet_ = nullptr;
    std::string* data_ = nullptr;    // where Decode puts data bytes
    std::string* toPeer_ = nullptr;  // where the library's output goes
    bool afterCr_ = false;           // last data byte was CR: drop a following NUL or LF
    bool skippingSb_ = false;        // inside an over-long subnegotiation
    bool askedTerminalType_ = false;
    bool terminalTypeSettled_ = false;
    std::uint8_t refusalSeen_ = 0;  // bytes of IAC WONT matched so far
    TelnetDataEncoder output_;
    int columns_ = 0, rows_ = 0;
    std::string terminalType_;
};

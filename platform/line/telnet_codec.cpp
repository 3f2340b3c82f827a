#include "platform/line/telnet_codec.h"

#include <cstddef>
#include <cstring>

#include <libtelnet.h>

namespace {

// What we agree to: us = options we perform, him = options we let the peer
// perform. Anything missing is refused by the library.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},  {-1, 0, 0},
};

constexpr std::size_t kMaxTerminalType = 40;

// The library gives up on a subnegotiation that outgrows its fixed buffer
// (or that it cannot buffer at all). Its build does not fill in the error
// code of the event, so the message tells which warning this is.
bool SubnegotiationAbandoned(const telnet_event_t& event) {
    const char* msg = event.error.msg;
    return msg && (std::strstr(msg, "buffer size limit") || std::strstr(msg, "realloc"));
}

}  // namespace

TelnetCodec::TelnetCodec() { telnet_ = telnet_init(kOptions, &TelnetCodec::OnEvent, 0, this); }

TelnetCodec::~TelnetCodec() {
    if (telnet_) telnet_free(telnet_);
}

void TelnetCodec::Offer(std::string& toPeer) {
    toPeer_ = &toPeer;
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
    toPeer_ = nullptr;
}

void TelnetCodec::Decode(const std::uint8_t* in, std::size_t n, std::string& data, std::string& toPeer) {
    if (!terminalTypeSettled_) WatchForTerminalTypeRefusal(in, n);
    data_ = &data;
    toPeer_ = &toPeer;
    telnet_recv(telnet_, reinterpret_cast<const char*>(in), n);
    data_ = nullptr;
    toPeer_ = nullptr;
}

// The library's telnet_send does the FFh escaping (we use no compression),
// one event per run; doing it here keeps output in bulk and adds CR NUL.
void TelnetCodec::Encode(const std::uint8_t* in, std::size_t n, std::string& toPeer) {
    output_.Encode(
        in, n, [&toPeer](const std::uint8_t* p, std::size_t k) { toPeer.append(reinterpret_cast<const char*>(p), k); });
}

// The library answers a WONT to our DO without telling us (no event while
// the request is pending), so the refusal of TTYPE is seen in the bytes.
// Inside a subnegotiation an IAC comes doubled, so IAC WONT is a command.
void TelnetCodec::WatchForTerminalTypeRefusal(const std::uint8_t* in, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = in[i];
        if (refusalSeen_ == 2 && b == TELNET_TELOPT_TTYPE) terminalTypeSettled_ = true;
        if (refusalSeen_ == 1) refusalSeen_ = b == TELNET_WONT ? 2 : 0;
        else refusalSeen_ = b == TELNET_IAC ? 1 : 0;
    }
}

void TelnetCodec::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
    static_cast<TelnetCodec*>(self)->Handle(*event);
}

void TelnetCodec::Handle(telnet_event_t& event) {
    // The library leaves an over-long subnegotiation in the data state; its
    // remaining bytes are skipped until the next telnet command (its IAC SE).
    if (event.type != TELNET_EV_DATA && event.type != TELNET_EV_SEND && event.type != TELNET_EV_WARNING)
        skippingSb_ = false;
    switch (event.type) {
    case TELNET_EV_DATA: TakeData(event.data.buffer, event.data.size); break;
    case TELNET_EV_SEND:
        if (toPeer_) toPeer_->append(event.data.buffer, event.data.size);
        break;
    case TELNET_EV_WILL:
        if (event.neg.telopt == TELNET_TELOPT_TTYPE && !askedTerminalType_) {
            askedTerminalType_ = true;
            telnet_ttype_send(telnet_);
        }
        break;
    case TELNET_EV_SUBNEGOTIATION: TakeSubnegotiation(event.sub.telopt, event.sub.buffer, event.sub.size); break;
    case TELNET_EV_TTYPE:
        if (event.ttype.cmd == TELNET_TTYPE_IS && !terminalTypeSettled_) {
            // The first name a terminal gives is its most particular one.
            if (event.ttype.name) terminalType_ = std::string(event.ttype.name).substr(0, kMaxTerminalType);
            terminalTypeSettled_ = true;
        }
        break;
    case TELNET_EV_WARNING:
    case TELNET_EV_ERROR:
        if (SubnegotiationAbandoned(event)) skippingSb_ = true;
        break;
    default: break;  // other commands (NOP, AYT, GA, ...) carry nothing for the caller
    }
}

void TelnetCodec::TakeData(const char* buffer, std::size_t size) {
    if (skippingSb_ || !data_) return;
    for (std::size_t i = 0; i < size; ++i) {
        char c = buffer[i];
        if (afterCr_ && (c == '\0' || c == '\n')) {
            afterCr_ = false;
            continue;
        }
        afterCr_ = c == '\r';
        data_->push_back(c);
    }
}

void TelnetCodec::TakeSubnegotiation(unsigned char telopt, const char* buffer, std::size_t size) {
    if (telopt != TELNET_TELOPT_NAWS || size != 4) return;
    const auto* b = reinterpret_cast<const unsigned char*>(buffer);
    columns_ = b[0] << 8 | b[1];
    rows_ = b[2] << 8 | b[3];
}

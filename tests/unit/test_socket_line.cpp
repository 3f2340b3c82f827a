#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/line/line.h"
#include "platform/line/stream_line.h"

namespace {

// The modem inputs of a line that is always ready to send: CTS and DSR.
constexpr std::uint8_t kReady = LineInput::Cts | LineInput::Dsr;

const std::string IAC = "\xFF";
// What every telnet line says first: WILL ECHO, WILL SGA, DO NAWS, DO TTYPE.
const std::string kOffer = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x1F\xFF\xFD\x18";

// The far end of a line: a descriptor the test reads and writes directly.
struct Peer {
    int fd = -1;
    ~Peer() {
        if (fd >= 0) close(fd);
    }
    void Write(const std::string& s) const { ASSERT_EQ(write(fd, s.data(), s.size()), (ssize_t)s.size()); }
    // Everything that arrives within ms.
    std::string Read(int ms = 200) const {
        std::string got;
        char buf[65536];
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, ms) > 0) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, n);
            ms = 20;
        }
        return got;
    }
    bool AtEof(int ms = 1000) const {
        pollfd p{fd, POLLIN, 0};
        char b;
        return poll(&p, 1, ms) > 0 && read(fd, &b, 1) == 0;
    }
};

void SendText(HostLine& line, const std::string& s) {
    line.Send(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Pumps until n bytes are in, or a second passes.
std::string Receive(HostLine& line, std::size_t n) {
    std::string got;
    for (int i = 0; i < 100 && got.size() < n; ++i) {
        line.Pump();
        while (line.InputCount() > 0) got.push_back(static_cast<char>(line.ReadInput()));
        if (got.size() < n) poll(nullptr, 0, 10);
    }
    return got;
}

// A line on one end of a socket pair, handed over as socket:N. Its
// character set is given (utf8:0 or utf8:1) unless askTerminalType.
std::unique_ptr<HostLine> PairLine(Peer& peer, bool telnet, bool utf8 = false, bool askTerminalType = false) {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    peer.fd = sv[1];
    LineSettings s;
    s.type = "nullmodem";
    s.socketFd = sv[0];
    s.telnet = telnet;
    s.utf8 = utf8;
    s.utf8Given = !askTerminalType;
    std::string error;
    auto line = OpenHostLine(s, error);
    EXPECT_TRUE(line) << error;
    return line;
}

TEST(SocketLine, InheritedSocketCarriesBytesBothWays) {
    Peer peer;
    auto line = PairLine(peer, true);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->Carrier());
    line->Pump();
    EXPECT_EQ(peer.Read(50), kOffer);  // as a listening line does

    SendText(*line, "hi\xFF");
    line->Drain();
    EXPECT_EQ(peer.Read(), "hi\xFF\xFF");

    peer.Write("a" + IAC + IAC + "b\r\n");
    EXPECT_EQ(Receive(*line, 3),
              "a\xFF"
              "b\r");
    EXPECT_EQ(line->PeekInput(), -1);
}

TEST(SocketLine, InheritedDescriptorMustBeAConnectedStreamSocket) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    int unconnected = socket(AF_INET, SOCK_STREAM, 0);
    int dgram[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, dgram), 0);
    struct Case {
        int fd;
        const char* says;
    } cases[] = {
        {p[0], "not a socket"}, {unconnected, "not connected"}, {dgram[0], "not a stream"}, {987, "not an open"}};
    for (const Case& c : cases) {
        LineSettings s;
        s.type = "nullmodem";
        s.socketFd = c.fd;
        std::string error;
        EXPECT_FALSE(OpenHostLine(s, error)) << c.fd;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find("socket:" + std::to_string(c.fd)), std::string::npos) << error;
    }
    for (int fd : {p[0], p[1], unconnected, dgram[0], dgram[1]}) close(fd);
}

TEST(SocketLine, EndOfFileLosesCarrierForGood) {
    Peer peer;
    auto line = PairLine(peer, false);
    ASSERT_TRUE(line);
    peer.Write("x");
    close(peer.fd);
    peer.fd = -1;
    EXPECT_EQ(Receive(*line, 1), "x");  // what came before the hang-up is kept
    line->Pump();
    EXPECT_FALSE(line->Carrier());
    EXPECT_EQ(line->PollFd(), -1);  // a closed socket must not wake every wait
    SendText(*line, "lost");        // goes nowhere, and does not wait
    EXPECT_GT(line->SendRoom(), 0u);
}

// Hanging up shuts the connection down although another copy of the socket
// (the BBS's) stays open, after what was sent before has gone out.
TEST(SocketLine, HangUpSendsThenShutsDown) {
    Peer peer;
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    peer.fd = sv[1];
    int bbsCopy = dup(sv[0]);
    LineSettings s;
    s.type = "nullmodem";
    s.socketFd = sv[0];
    std::string error;
    auto line = OpenHostLine(s, error);
    ASSERT_TRUE(line) << error;
    SendText(*line, "bye");
    line->SetDtr(false);
    EXPECT_FALSE(line->Carrier());
    EXPECT_EQ(peer.Read(), "bye");
    EXPECT_TRUE(peer.AtEof());
    close(bbsCopy);
}

TEST(SocketLine, OutputCostsFewWrites) {
    Peer peer;
    auto line = PairLine(peer, true);
    ASSERT_TRUE(line);
    std::string chunk(80, 'x');
    for (int i = 0; i < 100; ++i) SendText(*line, chunk);  // a display file, line by line
    line->Drain();
    auto* stream = dynamic_cast<StreamLine*>(line.get());
    ASSERT_TRUE(stream);
    EXPECT_LE(stream->Stats().writes, 2u);
    EXPECT_EQ(peer.Read().size(), kOffer.size() + 8000u);
}

// The quick room answer a UART model asks for every byte equals the full
// one at every fill of the send buffer, on each kind of line, and once the
// caller has gone.
TEST(SocketLine, QuickRoomAnswerFollowsTheRoomAtEveryFill) {
    struct Case {
        const char* name;
        bool telnet, utf8;
    } cases[] = {{"raw", false, false}, {"telnet", true, false}, {"utf8", false, true}, {"telnet utf8", true, true}};
    for (const Case& c : cases) {
        Peer peer;
        auto line = PairLine(peer, c.telnet, c.utf8);
        ASSERT_TRUE(line) << c.name;
        auto& stream = dynamic_cast<StreamLine&>(*line);
        // The caller takes nothing: plain bytes, a CR (owed a NUL under
        // telnet), FFh and a CP437 glyph, until no room is left.
        const std::uint8_t bytes[] = {'a', '\r', 0xFF, 0xC4, 'b', 'c'};
        for (std::size_t i = 0; i < 1000000 && stream.SendRoom() > 0; ++i) {
            ASSERT_TRUE(stream.HasSendRoom()) << c.name << " at " << i;
            line->Send(&bytes[i % sizeof bytes], 1);
            ASSERT_EQ(stream.HasSendRoom(), stream.SendRoom() > 0) << c.name << " at " << i;
            ASSERT_EQ(stream.HasSendRoom(2), stream.SendRoom() >= 2) << c.name << " at " << i;
        }
        EXPECT_FALSE(stream.HasSendRoom()) << c.name;
        close(peer.fd);
        peer.fd = -1;
        for (int i = 0; i < 100 && line->Carrier(); ++i) line->Pump();
        ASSERT_FALSE(line->Carrier()) << c.name;
        EXPECT_EQ(stream.HasSendRoom(), stream.SendRoom() > 0) << c.name;
        EXPECT_EQ(stream.HasSendRoom(2), stream.SendRoom() >= 2) << c.name;
    }
}

// The plain push (SendAsIs) takes a byte exactly when it goes on the wire
// as it is and leaves room after it (and the send block's end, where Send
// moves the bytes, is not reached), at every fill of the send buffer, on
// every form of line, after the character set is settled by the caller's
// terminal type, and never once the caller has gone.
TEST(SocketLine, PlainPushFollowsTheSendFormAtEveryFill) {
    const std::string TTYPE = "\x18";
    struct Case {
        const char* name;
        bool telnet, utf8, askTerminalType;
        std::string answer;  // what the caller's telnet says first
    } cases[] = {
        {"raw", false, false, false, ""},
        {"telnet", true, false, false, ""},
        {"utf8", false, true, false, ""},
        {"telnet utf8", true, true, false, ""},
        {"terminal type refused", true, false, true, IAC + "\xFC" + TTYPE},
        {"xterm", true, false, true, IAC + "\xFB" + TTYPE + IAC + "\xFA" + TTYPE + std::string(1, '\0') + "XTERM" + IAC + "\xF0"},
    };
    for (const Case& c : cases) {
        Peer peer;
        auto line = PairLine(peer, c.telnet, c.utf8, c.askTerminalType);
        ASSERT_TRUE(line) << c.name;
        auto& stream = dynamic_cast<StreamLine&>(*line);
        if (!c.answer.empty()) peer.Write(c.answer);
        // Plain bytes, CR LF, FFh and a CR owed a NUL under telnet; the
        // caller takes nothing, so the buffer fills up.
        const std::uint8_t bytes[] = {'a', '\r', '\n', 'b', 0xFF, '\r', 'c'};
        bool afterCr = false;
        for (std::size_t i = 0; i < 1000000 && stream.SendRoom() > 0; ++i) {
            const std::uint8_t b = bytes[i % sizeof bytes];
            const bool atBlockEnd = !stream.SendBuffer().EndHasRoom();
            const bool plain = stream.SendAsIs(b);
            if (!plain) line->Send(&b, 1);
            const bool asIs = !c.telnet || (b != 0xFF && (!afterCr || b == '\n'));
            afterCr = b == '\r';
            const bool settled = i > 0 || !c.askTerminalType;
            ASSERT_EQ(plain, settled && !stream.SendsUtf8() && asIs && !atBlockEnd && stream.SendRoom() > 0)
                << c.name << " at " << i;
        }
        line->Pump();  // the socket takes the buffer: room again
        ASSERT_TRUE(stream.HasSendRoom(StreamLine::kSendCapacity / 4)) << c.name;
        close(peer.fd);
        peer.fd = -1;
        for (int i = 0; i < 100 && line->Carrier(); ++i) line->Pump();
        ASSERT_FALSE(line->Carrier()) << c.name;
        EXPECT_FALSE(stream.SendAsIs('a')) << c.name;
    }
}

TEST(SocketLine, SlowCallerPushesBackAndNothingIsLost) {
    Peer peer;
    auto line = PairLine(peer, false);
    ASSERT_TRUE(line);
    // The caller takes nothing: the room runs out instead of the memory.
    std::string sent;
    for (int i = 0; i < 10000 && line->SendRoom() > 0; ++i) {
        std::string block(line->SendRoom(), static_cast<char>('a' + i % 26));
        SendText(*line, block);
        sent += block;
        line->Pump();
    }
    EXPECT_EQ(line->SendRoom(), 0u);
    std::string got = peer.Read();
    line->Drain();
    got += peer.Read();
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
    EXPECT_GT(line->SendRoom(), 0u);

    // A flood from the caller fills the receive buffer and then waits in
    // the socket until the door reads.
    fcntl(peer.fd, F_SETFL, O_NONBLOCK);
    std::string flood;
    for (int i = 0; i < 200000; ++i) flood.push_back(static_cast<char>(i % 251));
    std::size_t written = 0;
    std::string read;
    for (int round = 0; round < 1000 && read.size() < flood.size(); ++round) {
        if (written < flood.size()) {
            ssize_t n = write(peer.fd, flood.data() + written, flood.size() - written);
            if (n > 0) written += n;
        }
        line->Pump();
        EXPECT_LE(line->InputCount(), StreamLine::kReceiveCapacity);
        if (round % 4 == 3)
            while (line->InputCount() > 0) read.push_back(static_cast<char>(line->ReadInput()));
    }
    EXPECT_TRUE(read == flood) << read.size();
}

TEST(SocketLine, Utf8CallerGetsUnicodeAndSendsItBack) {
    Peer peer;
    auto line = PairLine(peer, true, true);
    ASSERT_TRUE(line);
    SendText(*line, "\x1B[1m\x80\xC4\xFF\r\n");
    line->Drain();
    EXPECT_EQ(peer.Read(), kOffer + "\x1B[1m\xC3\x87\xE2\x94\x80\xC2\xA0\r\n");  // Ç ─ and a no-break space

    // é (82h), a character CP437 lacks, and a sequence split across writes.
    peer.Write("\xC3\xA9\xE2\x82\xAC\xE2");
    EXPECT_EQ(Receive(*line, 2), "\x82?");
    peer.Write("\x94\x80z");
    EXPECT_EQ(Receive(*line, 2), "\xC4z");
}

// On a telnet line without utf8:, the caller's answer to DO TTYPE picks the
// character set before the first byte goes out. A UTF-8 caller's clear
// screen is followed by a cursor home (also when the clear is split between
// sends) and its keys are read as UTF-8; a CP437 caller gets the bytes as
// they are. A key typed while the line waits is kept.
TEST(SocketLine, TerminalTypePicksTheCharacterSet) {
    const std::string WILL = "\xFB", WONT = "\xFC", SB = "\xFA", SE = "\xF0", TTYPE = "\x18";
    const std::string kSendType = IAC + SB + TTYPE + "\x01" + IAC + SE;
    auto is = [&](const std::string& name) {
        return IAC + WILL + TTYPE + IAC + SB + TTYPE + std::string(1, '\0') + name + IAC + SE;
    };
    struct Case {
        const char* name;
        std::string answer;  // what the caller's telnet says first
        std::string asked;   // what the line says after its offer
        bool utf8;
    };
    const Case cases[] = {
        {"xterm", is("XTERM-256COLOR") + "k", kSendType, true},
        {"linux console", is("linux") + "k", kSendType, true},
        {"BBS terminal", is("ANSI") + "k", kSendType, false},
        {"unknown terminal", is("VT100") + "k", kSendType, false},
        {"telnet refuses TTYPE", IAC + WONT + TTYPE + "k", "", false},
        {"no answer at all", "k", "", false},
    };
    for (const Case& c : cases) {
        Peer peer;
        auto line = PairLine(peer, true, false, true);
        ASSERT_TRUE(line) << c.name;
        peer.Write(c.answer);
        SendText(*line, "\xC4\x1B[2");
        SendText(*line, "J\xC4");
        line->Drain();
        std::string screen = c.utf8 ? "\xE2\x94\x80\x1B[2J\x1B[H\xE2\x94\x80" : "\xC4\x1B[2J\xC4";
        EXPECT_EQ(peer.Read(), kOffer + c.asked + screen) << c.name;
        EXPECT_EQ(dynamic_cast<StreamLine&>(*line).SendsUtf8(), c.utf8) << c.name;
        EXPECT_EQ(Receive(*line, 1), "k") << c.name;
        peer.Write("\xC3\x87");  // Ç: one key in UTF-8, two in CP437
        EXPECT_EQ(Receive(*line, c.utf8 ? 1 : 2), c.utf8 ? "\x80" : "\xC3\x87") << c.name;
    }
}

// A CR not followed by LF goes out as CR NUL on a telnet line, whether the
// door sends a line at a time or a byte at a time (the UART driver's line
// end is LF CR, so its CR is followed by the next line's text). A CR LF split
// between two sends stays CR LF; a line without telnet sends the bytes as
// they are.
TEST(SocketLine, TelnetLineEndsCarriageReturnWithNul) {
    const std::string NUL(1, '\0');
    struct Case {
        std::vector<std::string> sends;
        std::string telnet, raw;
    };
    const Case cases[] = {
        {{"one\n\r", "two\n\r"}, "one\n\r" + NUL + "two\n\r", "one\n\rtwo\n\r"},
        {{"a\r", "\nb"}, "a\r\nb", "a\r\nb"},
        {{"a\r\nb\rc"}, "a\r\nb\r" + NUL + "c", "a\r\nb\rc"},
        {{"\r\r\n"}, "\r" + NUL + "\r\n", "\r\r\n"},
        {{"\r", "\xFF"}, "\r" + NUL + "\xFF\xFF", "\r\xFF"},
    };
    for (const Case& c : cases) {
        for (bool telnet : {true, false}) {
            for (bool bytewise : {false, true}) {
                Peer peer;
                auto line = PairLine(peer, telnet);
                ASSERT_TRUE(line);
                std::string label = c.telnet + (telnet ? " telnet" : " raw") + (bytewise ? " bytewise" : "");
                for (const std::string& piece : c.sends) {
                    if (!bytewise) SendText(*line, piece);
                    for (char b : bytewise ? piece : std::string()) SendText(*line, std::string(1, b));
                    line->Pump();
                }
                line->Drain();
                EXPECT_EQ(peer.Read(), (telnet ? kOffer + c.telnet : c.raw)) << label;
            }
        }
    }
}

// --- a listening line on a real TCP port ---------------------------------

int g_connectPort = 0;
int g_connected = -1;
std::vector<std::string> g_notices;

int ConnectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

// The caller dials in the moment the line says it waits.
void CallWhenWaiting(std::string_view text) {
    g_notices.emplace_back(text);
    g_connected = ConnectTo(g_connectPort);
}

std::unique_ptr<HostLine> ListeningLine(int& port) {
    LineSettings s;
    s.type = "nullmodem";
    s.listenPort = 0;  // any free port
    s.telnet = true;
    s.utf8Given = true;
    std::string error;
    auto line = OpenHostLine(s, error);
    EXPECT_TRUE(line) << error;
    if (!line) return nullptr;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(line->ExtraPollFd(), reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return line;
}

TEST(ListeningLine, FirstOutputWaitsForTheCaller) {
    int port = 0;
    auto line = ListeningLine(port);
    ASSERT_TRUE(line);
    g_notices.clear();
    g_connectPort = port;
    SetLineNotice(CallWhenWaiting);
    EXPECT_TRUE(line->Carrier());  // nothing sent yet: no wait
    EXPECT_EQ(line->ModemInputs(), kReady | LineInput::Carrier);
    EXPECT_TRUE(g_notices.empty());

    auto& stream = dynamic_cast<StreamLine&>(*line);
    EXPECT_FALSE(stream.SendAsIs('W'));  // no caller yet: no plain push
    SendText(*line, "Welcome");
    line->Pump();  // waits, says so once, the caller dials in
    SetLineNotice(nullptr);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0], "Waiting for a caller on 127.0.0.1:" + std::to_string(port));
    Peer caller{g_connected};
    EXPECT_TRUE(line->Carrier());
    line->Drain();
    EXPECT_EQ(caller.Read(), kOffer + "Welcome");  // the offer comes first

    // A second caller while the line is busy is told so and closed at once.
    Peer second{ConnectTo(port)};
    second.Write("\xFF\xFB\x18");  // what a telnet may say first: read away, not reset
    line->Pump();
    EXPECT_EQ(second.Read(), "This line is busy. Please call again later.\r\n");
    EXPECT_TRUE(second.AtEof());
    EXPECT_FALSE(line->Ring());
    EXPECT_EQ(line->ModemInputs(), kReady | LineInput::Carrier);

    caller.Write("\xFF\xFD\x01ok");  // DO ECHO, as we offered: nothing more to say
    EXPECT_EQ(Receive(*line, 2), "ok");
    EXPECT_TRUE(stream.SendAsIs('!'));  // the caller on: the plain push again
    line->Drain();
    EXPECT_EQ(caller.Read(), "!");
    close(caller.fd);
    caller.fd = -1;
    line->Pump();
    EXPECT_FALSE(line->Carrier());
    EXPECT_EQ(line->ModemInputs(), kReady);
}

TEST(ListeningLine, RingsWhileIdleAndStopsWhenTheCallerGivesUp) {
    int port = 0;
    auto line = ListeningLine(port);
    ASSERT_TRUE(line);
    line->Pump();
    EXPECT_FALSE(line->Ring());

    Peer caller{ConnectTo(port)};
    pollfd p{line->ExtraPollFd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 1000), 1);  // the call wakes a waiting program
    line->Pump();
    EXPECT_TRUE(line->Ring());
    EXPECT_EQ(line->ModemInputs(), kReady | LineInput::Ring | LineInput::Carrier);
    EXPECT_EQ(poll(&p, 1, 0), 0);    // ...and, once seen, no longer keeps it awake
    EXPECT_TRUE(line->Carrier());    // a local session goes on undisturbed
    EXPECT_EQ(caller.Read(50), "");  // the call is not answered

    close(caller.fd);
    caller.fd = -1;
    line->Pump();
    EXPECT_FALSE(line->Ring());
    EXPECT_EQ(line->ModemInputs(), kReady | LineInput::Carrier);
}

TEST(ListeningLine, RingingCallIsAnsweredByTheFirstOutput) {
    int port = 0;
    auto line = ListeningLine(port);
    ASSERT_TRUE(line);
    Peer caller{ConnectTo(port)};
    EXPECT_TRUE(Receive(*line, 0).empty());
    // All four inputs at once watch the ringing the same way.
    std::uint8_t inputs = 0;
    for (int i = 0; i < 100 && !(inputs & LineInput::Ring); ++i) {
        inputs = line->ModemInputs();
        if (!(inputs & LineInput::Ring)) poll(nullptr, 0, 10);
    }
    EXPECT_EQ(inputs, kReady | LineInput::Ring | LineInput::Carrier);
    ASSERT_TRUE(line->Ring());
    g_notices.clear();
    SetLineNotice([](std::string_view t) { g_notices.emplace_back(t); });
    SendText(*line, "Hello");
    line->Drain();
    SetLineNotice(nullptr);
    EXPECT_TRUE(g_notices.empty());  // no waiting: the call was there
    EXPECT_EQ(caller.Read(), kOffer + "Hello");
    EXPECT_FALSE(line->Ring());
    EXPECT_EQ(line->ModemInputs(), kReady | LineInput::Carrier);
}

// The quick answer a driver takes for every byte on a line without modem
// signals (OnWithoutModem: CTS, DSR, carrier on, no ring) is the line's
// own answer in every state it is given in, and is given while a caller
// is on; an idle, ringing or hung-up line leaves the answer to the line.
TEST(ListeningLine, QuickModemAnswerIsTheLinesOwn) {
    auto agrees = [](HostLine& line, bool on, const char* state) {
        auto* stream = dynamic_cast<StreamLine*>(&line);
        ASSERT_TRUE(stream) << state;
        EXPECT_EQ(stream->OnWithoutModem(), on) << state;
        if (!stream->OnWithoutModem()) return;
        EXPECT_EQ(line.ModemInputs(), kReady | LineInput::Carrier) << state;
        EXPECT_TRUE(line.Carrier()) << state;
        EXPECT_FALSE(line.Ring()) << state;
    };
    Peer peer;
    auto handed = PairLine(peer, false);
    ASSERT_TRUE(handed);
    agrees(*handed, true, "handed-over socket");
    close(peer.fd);
    peer.fd = -1;
    Receive(*handed, 1);
    agrees(*handed, false, "handed-over socket, caller gone");

    int port = 0;
    auto line = ListeningLine(port);
    ASSERT_TRUE(line);
    agrees(*line, false, "listening, no caller");
    Peer caller{ConnectTo(port)};
    for (int i = 0; i < 100 && !line->Ring(); ++i) poll(nullptr, 0, 10);
    agrees(*line, false, "listening, ringing");
    SendText(*line, "Hello");
    line->Drain();
    agrees(*line, true, "listening, caller answered");
    line->SetDtr(false);
    agrees(*line, false, "listening, hung up");
}

TEST(ListeningLine, ConnectsOutToAServer) {
    int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(server, 1), 0);
    socklen_t len = sizeof a;
    getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);

    LineSettings s;
    s.type = "nullmodem";
    s.serverHost = "127.0.0.1";
    s.listenPort = port;
    s.telnet = true;
    s.utf8Given = true;
    std::string error;
    auto line = OpenHostLine(s, error);
    ASSERT_TRUE(line) << error;
    Peer bbs{accept(server, nullptr, nullptr)};
    SendText(*line, "door");
    line->Drain();
    EXPECT_EQ(bbs.Read(), kOffer + "door");  // a telnet line always offers
    close(server);

    line.reset();
    s.listenPort = port;  // nobody listens there any more
    EXPECT_FALSE(OpenHostLine(s, error));
    EXPECT_NE(error.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << error;
}

TEST(ListeningLine, OpenFailuresSayWhatWhereAndWhy) {
    int port = 0;
    auto taken = ListeningLine(port);
    ASSERT_TRUE(taken);
    std::string where = "127.0.0.1:" + std::to_string(port) + ": ";
    LineSettings s;
    s.type = "nullmodem";
    s.listenPort = port;
    std::string error;
    EXPECT_FALSE(OpenHostLine(s, error));
    EXPECT_EQ(error, "cannot listen on " + where + std::strerror(EADDRINUSE));

    taken.reset();  // nobody listens there any more
    s.serverHost = "127.0.0.1";
    error.clear();
    EXPECT_FALSE(OpenHostLine(s, error));
    EXPECT_EQ(error, "cannot connect to " + where + std::strerror(ECONNREFUSED));
}

// --- standard input and output ---------------------------------------------

TEST(StdioLine, CallerOnStandardInputAndOutput) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        int before = fcntl(0, F_GETFL);
        LineSettings s;
        s.type = "stdio";
        std::string error;
        auto line = OpenHostLine(s, error);
        if (!line) _exit(10);
        if (line->ModemInputs() != (LineInput::Cts | LineInput::Dsr | LineInput::Carrier)) _exit(13);
        if (!dynamic_cast<StreamLine&>(*line).OnWithoutModem()) _exit(14);  // the quick answer, the same
        // Echoes what comes in until the caller hangs up.
        for (int i = 0; i < 500 && line->Carrier(); ++i) {
            line->Pump();
            while (line->InputCount() > 0) {
                std::uint8_t b = static_cast<std::uint8_t>(line->ReadInput());
                line->Send(&b, 1);
            }
            pollfd p{0, POLLIN, 0};
            poll(&p, 1, 10);
        }
        if (line->Carrier()) _exit(11);
        if (line->ModemInputs() != (LineInput::Cts | LineInput::Dsr)) _exit(13);
        if (dynamic_cast<StreamLine&>(*line).OnWithoutModem()) _exit(14);
        line.reset();
        _exit(fcntl(0, F_GETFL) == before ? 0 : 12);  // flags given back
    }
    close(in[0]);
    close(out[1]);
    Peer output{out[0]};
    ASSERT_EQ(write(in[1], "abc", 3), 3);
    EXPECT_EQ(output.Read(1000), "abc");
    close(in[1]);  // end of file: the caller hung up
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// --- a serial port (a pseudo-terminal stands in) --------------------------

TEST(SerialLine, PseudoTerminalWithForcedCarrier) {
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    LineSettings s;
    s.type = "direct";
    s.device = name;
    std::string error;
    {
        auto line = OpenHostLine(s, error);
        ASSERT_TRUE(line) << error;
        EXPECT_FALSE(line->Carrier());  // a pty has no modem signals
        EXPECT_EQ(line->ModemInputs(), 0);
    }
    s.carrierOn = true;
    auto line = OpenHostLine(s, error);
    ASSERT_TRUE(line) << error;
    EXPECT_TRUE(line->Carrier());
    EXPECT_TRUE(line->Cts());
    EXPECT_EQ(line->ModemInputs(), kReady | LineInput::Carrier);
    // Its ring comes from the port: never the quick answer of a line without modem.
    EXPECT_FALSE(dynamic_cast<StreamLine&>(*line).OnWithoutModem());

    line->Configure(2400, 7, 'E', 2);
    termios t{};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B2400);
    // (A pty keeps 8 bits without parity whatever it is told.)
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    line->Configure(100000, 8, 'N', 1);
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B115200);  // the nearest speed

    Peer modem{master};
    SendText(*line, "AT\r\n\x13");  // raw: no output processing, no flow control
    line->Drain();
    EXPECT_EQ(modem.Read(), "AT\r\n\x13");
    modem.Write("\x11ok\r");
    EXPECT_EQ(Receive(*line, 4), "\x11ok\r");
    line.reset();
    close(slave);

    s.device = "/dev/no-such-port";
    EXPECT_FALSE(OpenHostLine(s, error));
    EXPECT_NE(error.find("/dev/no-such-port"), std::string::npos);
}

}  // namespace

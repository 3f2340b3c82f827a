// Hostile callers, end to end on the real binary: terminal sequences meant
// for the sysop's terminal, telnet abuse, and pastes larger than the receive
// ring. The door must go on answering keys, keep its memory bounded, and
// never let a byte of the caller's act on the sysop's terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/bbs.h"
#include "tests/support/process.h"

namespace {

// How much the door's peak memory may grow while a caller misbehaves.
// AddressSanitizer keeps freed memory in quarantine and adds shadow memory,
// so under it only a runaway growth counts.
#if defined(__SANITIZE_ADDRESS__)
constexpr long MemoryBoundKb = 64 * 1024;
#else
constexpr long MemoryBoundKb = 1024;
#endif

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A figure of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); -1 when gone.
long ProcStatusKb(pid_t pid, const std::string& key) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

// Where the bytes written to the terminal break the rules: an OSC or DCS
// introducer, an APC/PM/SOS string, or a C1 control, whether as a raw byte
// or as a UTF-8 code point U+0080..U+009F; a byte that is no part of a valid
// UTF-8 sequence counts too. "" when there is none.
std::string TerminalFault(const std::string& t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        if (c == 0x1b && i + 1 < t.size()) {
            char n = t[i + 1];
            if (n == ']') return "OSC at " + std::to_string(i);
            if (n == 'P') return "DCS at " + std::to_string(i);
            if (n == '_' || n == '^' || n == 'X') return "string introducer at " + std::to_string(i);
            continue;
        }
        if (c < 0x80) continue;
        const int more = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
        if (more < 0) return "byte " + std::to_string(c) + " outside UTF-8 at " + std::to_string(i);
        if (i + static_cast<std::size_t>(more) >= t.size()) return "cut UTF-8 at " + std::to_string(i);
        unsigned cp = c & (more == 1 ? 0x1Fu : more == 2 ? 0x0Fu : 0x07u);
        for (int k = 1; k <= more; ++k) {
            unsigned char d = static_cast<unsigned char>(t[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) return "bad UTF-8 at " + std::to_string(i);
            cp = (cp << 6) | (d & 0x3Fu);
        }
        if (cp >= 0x80 && cp <= 0x9F) return "C1 control U+" + std::to_string(cp) + " at " + std::to_string(i);
        i += static_cast<std::size_t>(more);
    }
    return "";
}

std::size_t Count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

class Hostile : public ::testing::Test {
public:
    BbsTree bbs{1};

    void SetUp() override {
        bbs.WriteTwoNodeDoor();
        Door("OLMWTOP.PCB", "");
        Door("OLMWBOT.PCB", "");
        bbs.WriteFile(bbs.lang + "/CHATSTAR.PCB", "LINECHAT\r\n");
    }

    void Door(const std::string& name, const std::string& content) { bbs.WriteFile(bbs.door + "/" + name, content); }
};

// Everything a caller could type to reach the sysop's terminal.
const std::vector<std::string> TerminalAttacks = {
    "\x1b]0;OWNED\x07",                // window title
    "\x1b]52;c;ZWNobyBPV05FRA==\x07",  // clipboard write
    "\x1b]52;c;?\x1b\\",               // clipboard read, ST-ended
    "\x1b[?1049h",                     // alternate screen
    "\x1bP$q\"p\x1b\\",                // DCS request
    "\x1bP+q544e\x1b\\",               // DCS termcap query
    "\x1b[200~pasted\x1b[201~",        // bracketed paste markers
    "\x1b[?2004h",                     // bracketed paste mode
    "\x9b"
    "6n\x9d"
    "0;C1TITLE\x9c",  // 8-bit CSI, OSC and ST
    "\x90"
    "q\x9c\x84\x85\x8d\x8e\x8f\x9e\x9f",  // 8-bit DCS and other C1
    "\x1b_APC\x1b\\\x1b^PM\x1b\\\x1bXSOS\x1b\\",
    "\x1b[6n\x1b[c\x1b[>c\x1b[21t",  // reports
};

TEST_F(Hostile, CallersSequencesNeverReachTheSysopsTerminal) {
    std::string attack;
    for (const std::string& a : TerminalAttacks) attack += a + " ";
    // 8-bit bytes a CP437 caller means as glyphs, and a C1 byte that would
    // pass through a UTF-8 translation.
    attack += "\xc2\x9b\xe2\x80\xae";
    struct Case {
        const char* where;
        std::string before;  // keys that bring the door there
        const char* ready;   // what the caller sees once there
        bool chat;
    };
    const std::vector<Case> cases = {
        {"node question", "", "ASK ", false},
        {"editor", "2\r", "EDIT", false},
        {"line chat", "", "LINECHAT", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        RunSetup setup = OlmSetup(bbs.home, bbs.door);
        setup.pty = true;
        Process p(setup);
        ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
        if (c.chat) p.TypeLocal("\x1bOP");  // F1
        p.Send(c.before);
        ASSERT_TRUE(p.WaitFor(c.ready, 10));
        p.Drain(0.2);
        std::size_t from = p.term.size();
        // The node question takes 30 characters: each piece is rubbed out
        // before the next.
        if (c.chat || c.before.empty()) {
            for (const std::string& a : TerminalAttacks) p.Send(a + std::string(40, '\b'));
            p.Send("END");
        } else {
            p.Send(attack + "END");
        }
        ASSERT_TRUE(p.WaitForText("END", 10));
        p.Drain(0.5);  // the view draws what came
        EXPECT_TRUE(p.WaitForPty("END", 5));
        p.TypeLocal("\x1bx");  // Alt-X
        EXPECT_EQ(p.Wait(10), 100);
        EXPECT_EQ(TerminalFault(p.term), "") << p.term.substr(from);
        // The view's own alternate screen, entered once and left once.
        EXPECT_EQ(Count(p.term, "\x1b[?1049h"), 1u);
        EXPECT_EQ(Count(p.term, "\x1b[?1049l"), 1u);
        EXPECT_EQ(p.term.find("\x1b[?2004h"), std::string::npos);
        EXPECT_EQ(p.term.find("\x1b[6n"), std::string::npos);
        EXPECT_EQ(p.term.find("\x1b[21t"), std::string::npos);
    }
}

// A telnet caller's abuse: the door keeps its memory, stops answering when
// the caller stops asking, and still takes the caller's keys.
TEST_F(Hostile, TelnetAbuseIsBounded) {
    const std::string iac = "\xff";
    std::string megaSub = iac + "\xfa\x18" + std::string(1024 * 1024, 'x') + iac + "\xf0";
    std::string megaIacSub = iac + "\xfa\x18";
    for (int i = 0; i < 256 * 1024; ++i)
        megaIacSub +=
            "\xff\xff"
            "ab";
    megaIacSub += iac + "\xf0";
    std::string naws = iac + "\xfa\x1f" + std::string(8, '\xff') + iac + "\xf0";
    std::string storm;
    const char verbs[] = {'\xfb', '\xfc', '\xfd', '\xfe'};  // WILL WONT DO DONT
    for (int i = 0; i < 100000; ++i) storm += iac + verbs[i % 4] + static_cast<char>((i / 4) % 256);
    std::string unended = iac + "\xfa\x18" + std::string(512 * 1024, 'y');  // never ended
    struct Case {
        const char* name;
        std::string bytes;
        bool endsSub;  // the caller's later bytes are data again
    };
    const std::vector<Case> cases = {
        {"1 MiB subnegotiation", megaSub, true},
        {"1 MiB subnegotiation of doubled IACs", megaIacSub, true},
        {"NAWS 65535 x 65535", naws, true},
        {"option storm", storm, true},
        {"subnegotiation never ended", unended, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup = OlmSetup(bbs.home, bbs.door);
        setup.env["TAVERN_COM1"] = "nullmodem socket:3 telnet:1";
        Process p(setup);
        ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
        p.Drain(0.1);
        long before = ProcStatusKb(p.pid(), "VmHWM");
        double start = Now();
        p.Send(c.bytes);
        p.Drain(0.3);
        // No loop: once the caller is quiet the door is quiet too.
        std::size_t sent = p.caller.size();
        p.Drain(0.5);
        EXPECT_EQ(p.caller.size(), sent);
        long after = ProcStatusKb(p.pid(), "VmHWM");
        long rss = ProcStatusKb(p.pid(), "VmRSS");
        EXPECT_LT(after - before, MemoryBoundKb) << "VmHWM " << before << " -> " << after << " kB, VmRSS " << rss;
        EXPECT_LT(Now() - start, 10.0);
        if (c.endsSub) {
            p.Send("2\r");
            EXPECT_TRUE(p.WaitFor("EDIT", 10));
            p.Send("\x01");
            EXPECT_TRUE(p.WaitFor("ABORTED", 10));
            EXPECT_EQ(p.Wait(10), 0) << p.err;
        } else {
            // Still a live door: the sysop's signal ends it as ever.
            p.Signal(SIGTERM);
            EXPECT_EQ(p.Wait(10), 0) << p.err;
        }
        EXPECT_FALSE(bbs.Exists(bbs.system + "/SXPAGE.2"));
    }
}

// A paste of 100 KB at once: what the receive ring cannot hold is lost,
// the rest is taken as typed, and the door goes on.
TEST_F(Hostile, HugePasteLosesOnlyWhatTheRingCannotHold) {
    std::string paste;
    for (int i = 0; paste.size() < 100 * 1024; ++i) paste += "word" + std::to_string(i) + " ";
    Process p(OlmSetup(bbs.home, bbs.door));
    ASSERT_TRUE(p.WaitFor("ASK ", 10)) << p.err;
    p.Send("2\r");
    ASSERT_TRUE(p.WaitFor("EDIT", 10));
    p.Drain(0.1);
    long before = ProcStatusKb(p.pid(), "VmHWM");
    p.Send(paste);
    p.Drain(1.0);
    long after = ProcStatusKb(p.pid(), "VmHWM");
    EXPECT_LT(after - before, MemoryBoundKb) << before << " -> " << after;
    p.Send("\x18");
    ASSERT_TRUE(p.WaitFor("SENT", 20));
    EXPECT_EQ(p.Wait(10), 0) << p.err;
    // The block: an empty header line, eight lines of at most 79
    // characters, an empty footer line.
    std::string page = bbs.ReadFile(bbs.system + "/SXPAGE.2");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < page.size();) {
        std::size_t end = page.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(page.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 10u) << page;
    EXPECT_EQ(lines.front(), "");
    EXPECT_EQ(lines.back(), "");
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 79u);
        // Every character is one the caller sent.
        EXPECT_EQ(lines[i].find_first_not_of("word0123456789 "), std::string::npos) << lines[i];
    }
    // Nothing was made up: the caller got back no more of the paste than
    // was sent (what the ring could not hold never came back).
    std::string echo = WithoutCsi(p.caller.substr(p.caller.find("EDIT")));
    std::size_t typed = 0;
    for (char ch : echo)
        if (std::string("word0123456789 ").find(ch) != std::string::npos) ++typed;
    EXPECT_LE(typed, paste.size());
}

}  // namespace

// TAVERN_COMn values, in the form sysops know from DOSBox's serial ports:
// a type, then key:value words.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/line/line.h"

namespace {

// Turns one setting text into a LineSettings. The text is split at runs of blanks, the first word
// picks the type, each later word goes through Parser::Word, which stores its value, and
// Parser::Complete then checks the combination. The first failure ends the parse with one message.
// The pieces are views into the caller's text, which must stay alive until the parse is done.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Decimal, or hexadecimal after 0x.
bool ParseNumber(std::string_view text, long& out) {
    int base = 10;
    // A bare "0x" is too short for this branch, stays decimal and fails below at its x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 10) return false;
    std::string s(text);
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, base);
    // strtol takes a sign and stops quietly at the first character it cannot use, so both are
    // checked here: "+5" fails on its first character, "12x" on *end. errno catches a value too
    // big for long.
    if (errno != 0 || *end != '\0' || v < 0 || s[0] == '-' || s[0] == '+') return false;
    out = v;
    return true;
}

// The result tells whether the word was recognized, the flag itself goes to out; an unknown word
// leaves out as it was.
bool ParseFlag(std::string_view value, bool& out) {
    if (value == "1" || value == "on") return out = true, true;
    if (value == "0" || value == "off") return out = false, true;
    return false;
}

// Works on references to the settings and the error string, so both must outlive it. A repeated
// key overwrites the earlier value.
struct Parser {
    Parser(LineSettings& settings, std::string& err) : s(settings), error(err) {}
    LineSettings& s;
    std::string& error;
    // Non-empty means the key was given; Complete also quotes these words in its messages.
    std::string_view portWord, socketWord, serverWord;
    bool sawRealport = false;

    // Returns false in every case, so a caller can report and fail in one return statement.
    bool Fail(std::string_view word, std::string_view why) {
        error = std::string(why) + " '" + std::string(word) + "'";
        return false;
    }

    // Both bounds are allowed values. out may already be overwritten when the range check fails,
    // so Word passes a local and copies it after success.
    bool Number(std::string_view word, std::string_view value, long lo, long hi, long& out) {
        if (!ParseNumber(value, out) || out < lo || out > hi) return Fail(word, "bad number in");
        return true;
    }

    bool Word(std::string_view word) {
        // The split is at the first colon, so a value may hold more of them: "bind:::1" gives the
        // key bind and the value "::1".
        std::size_t colon = word.find(':');
        if (colon == std::string_view::npos) return Fail(word, "expected key:value, not");
        std::string_view key = word.substr(0, colon), value = word.substr(colon + 1);
        if (value.empty()) return Fail(word, "missing value in");
        long n = 0;
        bool nullmodem = s.type == "nullmodem", direct = s.type == "direct";
        if (key == "telnet") return ParseFlag(value, s.telnet) || Fail(word, "bad value in");
        if (key == "utf8") {
            s.utf8Given = true;
            return ParseFlag(value, s.utf8) || Fail(word, "bad value in");
        }
        if (key == "base") {
            if (!Number(word, value, 1, 0xFFFF, n)) return false;
            s.base = static_cast<int>(n);
            return true;
        }
        if (key == "irq") {
            if (!Number(word, value, 0, 7, n)) return false;
            s.irq = static_cast<int>(n);
            return true;
        }
        // The type is part of the condition, so port: on a stdio line falls through to "unknown
        // word".
        if (nullmodem && key == "port") {
            if (!Number(word, value, 1, 65535, n)) return false;
            s.listenPort = static_cast<int>(n);
            portWord = word;
            return true;
        }
        if (nullmodem && key == "socket") {
            if (!Number(word, value, 0, INT_MAX, n)) return false;
            s.socketFd = static_cast<int>(n);
            socketWord = word;
            return true;
        }
        if (nullmodem && key == "bind") {
            s.bindAddress = std::string(value);
            return true;
        }
        if (nullmodem && key == "server") {
            s.serverHost = std::string(value);
            serverWord = word;
            return true;
        }
        if (direct && key == "realport") {
            s.device = std::string(value);
            sawRealport = true;
            return true;
        }
        if (direct && key == "carrier") return ParseFlag(value, s.carrierOn) || Fail(word, "bad value in");
        return Fail(word, "unknown word");
    }

    // Checks what no single word can show. server: does not stand alone: it needs port: beside it,
    // and socket: excludes both.
    bool Complete(std::string_view text) {
        if (s.type == "nullmodem") {
            if (!socketWord.empty() && !portWord.empty()) return Fail(portWord, "socket: and port: both given, at");
            if (!socketWord.empty() && !serverWord.empty())
                return Fail(serverWord, "socket: and server: both given, at");
            if (socketWord.empty() && portWord.empty()) return Fail(text, "port: or socket: missing in");
        }
        if (s.type == "direct" && !sawRealport) return Fail(text, "realport: missing in");
        return true;
    }
};

}  // namespace

bool ParseLineSettings(std::string_view text, LineSettings& out, std::string& error) {
    std::vector<std::string_view> words = Words(text);
    if (words.empty()) {
        error = "no line type in ''";
        return false;
    }
    // Filled locally and copied to out at the end, so a failed parse leaves out untouched.
    LineSettings s;
    s.type = std::string(words[0]);
    if (s.type != "nullmodem" && s.type != "stdio" && s.type != "direct") {
        error = "unknown line type '" + s.type + "'";
        return false;
    }
    // Set before the words are read, so that telnet:0 can still turn it off.
    s.telnet = s.type == "nullmodem";
    Parser parser(s, error);
    for (std::size_t i = 1; i < words.size(); ++i)
        if (!parser.Word(words[i])) return false;
    if (!parser.Complete(text)) return false;
    out = s;
    return true;
}

// The display-language expansion, driven by the script of cases in
// expand_cases.txt: text in, three pieces and the page-count state out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/output/expand.h"
#include "kit/session/globals.h"
#include "kit/session/globals_internal.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"

namespace {

// Cases are parsed from text into this struct and replayed against ExpandMacros, and two further
// tests build their inputs in code. LoadCases decodes the values that hold text through Unescape.
// For each case StartState rebuilds the global state, Apply writes the case's settings into
// DoorInfo, Config or Session, the mci texts are added, and only then is the input expanded. That
// order matters because the expansion reads those globals and StartState overwrites them. Results
// are compared through Visible, so a failure prints control bytes as readable escapes.
struct ExpandCase {
    std::string name;
    int line = 0;
    std::string in;
    Pass pass = Pass::Screen;
    // Field name and raw value, applied in file order, so a later setting of the same field wins.
    std::vector<std::pair<std::string, std::string>> sets;
    std::vector<std::string> mci;
    // Expected pieces. All three are compared in every case, so a piece the script leaves out is
    // expected to be empty.
    std::string p[3];
    int lines = -1;  // -1: not checked
    int pagePause = -1;
};

// \e \xHH \r \n \s \\ and {{N*T}}.
std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // T is copied as it stands, so escapes inside it are not decoded. In {{3*ab}} at position
        // 0, star is 3 and close is 6, which gives n = 3 and T = "ab". Without a star ahead of the
        // closing braces, the text falls through as ordinary characters.
        if (s.compare(i, 2, "{{") == 0) {
            const std::size_t star = s.find('*', i);
            const std::size_t close = s.find("}}", i);
            if (star != std::string::npos && close != std::string::npos && star < close) {
                const int n = std::stoi(s.substr(i + 2, star - i - 2));
                for (int k = 0; k < n; ++k) out += s.substr(star + 1, close - star - 1);
                // Stops on the second closing brace; the loop's own increment then steps past it.
                i = close + 1;
                continue;
            }
        }
        // A backslash at the very end has nothing to escape and is kept as a character.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char e = s[++i];
        switch (e) {
        case 'e': out += '\x1b'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 's': out += ' '; break;
        case 'x':
            // i is on the x here, so the two hex digits follow it: \x0C gives byte 12. Adding 2
            // leaves i on the last digit for the loop to step over.
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
            break;
        // Covers the doubled backslash, and lets \{ stand for a brace that does not begin a
        // repeat.
        default: out += e; break;
        }
    }
    return out;
}

std::vector<ExpandCase> LoadCases(const std::string& path) {
    std::ifstream in(path);
    std::vector<ExpandCase> cases;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        // The first colon splits the line, so a value may itself contain colons.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        // Just one space after the colon is dropped; further leading spaces belong to the value.
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        if (key == "case") {
            cases.push_back({});
            cases.back().name = value;
            cases.back().line = number;
            continue;
        }
        if (cases.empty()) continue;
        ExpandCase& c = cases.back();
        if (key == "in") c.in = Unescape(value);
        else if (key == "pass") c.pass = value == "capture" ? Pass::Capture : Pass::Screen;
        else if (key == "set") {
            const std::size_t eq = value.find('=');
            c.sets.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        } else if (key == "mci") c.mci.push_back(Unescape(value));
        else if (key == "p1") c.p[0] = Unescape(value);
        else if (key == "p2") c.p[1] = Unescape(value);
        else if (key == "p3") c.p[2] = Unescape(value);
        else if (key == "lines") c.lines = std::stoi(value);
        else if (key == "pagepause") c.pagePause = std::stoi(value);
        else ADD_FAILURE() << path << ":" << number << ": unknown key " << key;
    }
    return cases;
}

template <std::size_t N>
std::function<void(const std::string&)> Text(CountedString<N>& field) {
    return [&field](const std::string& v) { field.Set(v); };
}
template <typename F>
std::function<void(const std::string&)> Number(F& field) {
    // Load() is used only inside decltype, to name the type the wrapped field holds; the value is
    // parsed as a double and converted to that type.
    return [&field](const std::string& v) { field = static_cast<decltype(field.Load())>(std::stod(v)); };
}
template <typename F>
std::function<void(const std::string&)> Byte(F& field) {
    return [&field](const std::string& v) { field = static_cast<F>(std::stoi(v)); };
}

void SetProtocolName(int n, const std::string& v) {
    CountedString<30> name(v);
    // The names are reached by byte offset, hence the cast: name n starts n widths past the first.
    // n counts from 0 and must be an existing slot, since the copy writes straight into Config.
    std::memcpy(reinterpret_cast<unsigned char*>(&Config) + ProtocolNamesOffset + ProtocolNameWidth * n, &name,
                sizeof name);
}

void Apply(const std::string& field, const std::string& value) {
    // The setters hold references, and the map is built on each call, so PagePause is bound to the
    // block Session points to now, after StartState has run.
    const std::map<std::string, std::function<void(const std::string&)>> setters = {
        {"UserName", Text(DoorInfo.UserName)},
        {"UserLocation", Text(DoorInfo.UserLocation)},
        {"RealName", Text(DoorInfo.RealName)},
        {"NetName", Text(DoorInfo.NetName)},
        {"PhoneNumber", Text(DoorInfo.PhoneNumber)},
        {"ComputerType", Text(DoorInfo.ComputerType)},
        {"Emulation", Text(DoorInfo.Emulation)},
        {"SentBy", Text(DoorInfo.SentBy)},
        {"OnlineBaud", Text(DoorInfo.OnlineBaud)},
        {"BaudText", Text(DoorInfo.BaudText)},
        {"LastDateOn", Text(DoorInfo.LastDateOn)},
        {"BoardName", Text(Config.BoardName)},
        {"SysopName", Text(Config.SysopName)},
        {"BoardLocation", Text(Config.BoardLocation)},
        {"Calls", Number(DoorInfo.Calls)},
        {"SecurityLevel", Byte(DoorInfo.SecurityLevel)},
        {"NodeNumber", Byte(DoorInfo.NodeNumber)},
        {"MessagesLeft", Number(DoorInfo.MessagesLeft)},
        {"MessagesRead", Number(DoorInfo.MessagesRead)},
        {"CpsUp", Number(DoorInfo.CpsUp)},
        {"CpsDown", Number(DoorInfo.CpsDown)},
        {"UploadFiles", Number(DoorInfo.UploadFiles)},
        {"DownloadFiles", Number(DoorInfo.DownloadFiles)},
        {"ConfNumber", Number(DoorInfo.ConfNumber)},
        {"UploadBytes", Number(DoorInfo.UploadBytes)},
        {"DownloadBytes", Number(DoorInfo.DownloadBytes)},
        {"BytesUsed", Number(DoorInfo.BytesUsed)},
        {"ByteLimit", Number(DoorInfo.ByteLimit)},
        {"SecondsLeft", Number(DoorInfo.SecondsLeft)},
        {"Ratio", Byte(DoorInfo.Ratio)},
        {"RatioType", Byte(DoorInfo.RatioType)},
        {"Protocol", Byte(DoorInfo.Protocol)},
        {"WhoFlag", Byte(DoorInfo.WhoFlag)},
        {"PagePause", Byte(Session->PagePause)},
    };
    // The digits after the 12-letter prefix are the index: ProtocolName3 sets slot 3. Plain
    // "Protocol" is too short to match and is found in the map.
    if (field.rfind("ProtocolName", 0) == 0) {
        SetProtocolName(std::stoi(field.substr(12)), value);
        return;
    }
    auto it = setters.find(field);
    // A failed assertion returns from Apply only; the test is marked failed but the case still
    // runs.
    ASSERT_NE(it, setters.end()) << "unknown field " << field;
    it->second(value);
}

void StartState() {
    ResetKitState();
    AllocateKitBlocks();
    // Session must already point to its block, so this follows the allocation.
    std::memset(static_cast<void*>(Session), 0, sizeof *Session);
    // A start value other than 1 makes a restarted page count, which ends at 1 after @CLS@,
    // distinguishable from an untouched one.
    Session->LinesShown = 5;
    DoorInfo.UserName.Set("ANN LEE");
    DoorInfo.Emulation.Set("ANS");
    DoorInfo.LocalMode = 1;
}

std::string Visible(const std::string& s) {
    std::string out;
    // Unsigned, so that bytes from 128 up compare as 127 or more instead of as negative numbers.
    for (unsigned char c : s) {
        if (c == 27) out += "\\e";
        else if (c < 32 || c >= 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out;
}

TEST(Expand, ScriptedCases) {
    MachineStartHeadless();
    DosSetTestClock({2026, 12, 22, 10, 0, 0, 0}, 1.0);
    const std::string path = std::string(OLM_SOURCE_DIR) + "/tests/unit/expand_cases.txt";
    const std::vector<ExpandCase> cases = LoadCases(path);
    // An unopened file gives an empty list, and the loop below would then pass without testing
    // anything.
    ASSERT_GT(cases.size(), 50u) << "cases not read from " << path;
    for (const ExpandCase& c : cases) {
        SCOPED_TRACE("expand_cases.txt:" + std::to_string(c.line) + " " + c.name);
        StartState();
        for (const auto& [field, value] : c.sets) Apply(field, value);
        for (const std::string& text : c.mci) MciAdd(Str255(text));
        // Measured after decoding, so a repeat counts at its full length.
        ASSERT_LE(c.in.size(), 255u) << "input longer than one text";
        const Pieces got = ExpandMacros(Str255(c.in), c.pass);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Visible(got.p[i].str()), Visible(c.p[i])) << "piece " << i + 1;
        if (c.lines >= 0) {
            EXPECT_EQ(Session->LinesShown, c.lines);
        }
        if (c.pagePause >= 0) {
            EXPECT_EQ(Session->PagePause, c.pagePause);
        }
    }
    ResetKitState();
}

// Every character of a text without codes comes back, whatever is cut where:
// the pieces joined are the text itself.
TEST(Expand, PlainTextIsNeverLost) {
    MachineStartHeadless();
    StartState();
    // The empty text, and lengths on both sides of the 254-character limit of the first piece: 255
    // has to spill into a later one.
    for (std::size_t n : {0u, 1u, 253u, 254u, 255u}) {
        const std::string text(n, 'z');
        const Pieces got = ExpandMacros(Str255(text), Pass::Screen);
        EXPECT_EQ(got.p[0].str() + got.p[1].str() + got.p[2].str(), text) << n;
        EXPECT_LE(got.p[0].size(), 254u);
    }
    ResetKitState();
}

// A text expanded again, one step after another in one session: each
// result is what the text gives afresh with the state of that moment (the
// record a macro reads, the caller's emulation, the pass, the page's line
// count that @CLS@ starts again), whatever was expanded just before.
TEST(Expand, RepeatedTextsExpandAsTheyWouldAfresh) {
    MachineStartHeadless();
    StartState();
    // State carries over: a name or emulation set in one step holds until another step changes it.
    // Expected text is written in the form Visible produces.
    struct Step {
        const char* in;
        Pass pass;
        const char* userName;   // set before the step, unless null
        const char* emulation;  // the same
        std::string p1;
        int lines;  // LinesShown is 5 before every step
    } const steps[] = {
        {"Hi @USERNAME@", Pass::Screen, nullptr, nullptr, "Hi ANN LEE", 5},
        {"Hi @USERNAME@", Pass::Screen, "BO", nullptr, "Hi BO", 5},
        {"@X1FHi", Pass::Screen, nullptr, nullptr, "\\e[1;37;44mHi", 5},
        {"@X1FHi", Pass::Screen, nullptr, "ASC", "Hi", 5},
        {"@X1FHi", Pass::Screen, nullptr, "ANS", "\\e[1;37;44mHi", 5},
        {"@CLS@Menu", Pass::Screen, nullptr, nullptr, "\\e[2JMenu", 1},
        {"@CLS@Menu", Pass::Screen, nullptr, nullptr, "\\e[2JMenu", 1},
        {"@CLS@Menu", Pass::Screen, nullptr, "ASC", "\\x0CMenu", 1},
        {"@HANGUP@ok", Pass::Capture, nullptr, nullptr, "@HANGUP@ok", 5},
        {"@HANGUP@ok", Pass::Screen, nullptr, nullptr, "ok", 5},
        {"@HANGUP@ok", Pass::Capture, nullptr, nullptr, "@HANGUP@ok", 5},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.in);
        if (step.userName) DoorInfo.UserName.Set(step.userName);
        if (step.emulation) DoorInfo.Emulation.Set(step.emulation);
        // @CLS@ leaves the count at 1, so without this the following step would not start from 5.
        Session->LinesShown = 5;
        const Pieces got = ExpandMacros(Str255(step.in), step.pass);
        EXPECT_EQ(Visible(got.p[0].str()), step.p1);
        EXPECT_TRUE(got.p[1].empty() && got.p[2].empty());
        EXPECT_EQ(Session->LinesShown, step.lines);
    }
    ResetKitState();
}

}  // namespace

// The macro table of the display language: names in the order they are
// tried, and what each yields or does.
//
// A name matches as a prefix of the text after the "@" (folded to upper
// case), so longer names that begin with a shorter one come first.
#include "kit/output/macros.h"

#include <cmath>
#include <iterator>
#include <string_view>

#include "kit/comm/port.h"
#include "kit/output/output.h"
#include "kit/session/conference.h"
#include "kit/session/globals.h"
#include "kit/util/text.h"
#include "platform/dos/dos.h"

namespace {

constexpr char Esc = 27;
constexpr int DelayMs = 100;
constexpr std::size_t PauseCaptureLength = 7;  // "@PAUSE@" as the capture file gets it
constexpr std::int32_t LongMax = 2147483647;
constexpr std::uint8_t RatioDisabled = 4;

struct MacroCall {
    const Str255& text;
    std::size_t at;  // the macro's "@"
    Pass pass;
    ExpansionState& st;
};

// Most macros yield a value whose length is their width.
void Yield(MacroCall& m, std::string_view value) {
    m.st.Value.Assign(value);
    m.st.Width = static_cast<std::uint8_t>(m.st.Value.size());
}
void Yield(MacroCall& m, std::string_view value, std::uint8_t width) {
    m.st.Value.Assign(value);
    m.st.Width = width;
}
void YieldLong(MacroCall& m, std::int32_t v) { Yield(m, LongToText(v, 0).view()); }
void YieldEsc(MacroCall& m, char final) {
    const char seq[] = {Esc, '[', '1', final};
    Yield(m, std::string_view(seq, sizeof seq), 4);
}

std::uint8_t CurrentConference() { return static_cast<std::uint8_t>(DoorInfo.ConfNumber.Load() & 0xFF); }

// A + 0.5 goes to the even neighbour, whatever the rounding mode.
double RoundHalfEven(double a) {
    const double low = std::floor(a);
    const double frac = a - low;
    if (frac > 0.5) return low + 1;
    if (frac < 0.5) return low;
    return std::fmod(low, 2.0) == 0 ? low : low + 1;
}

// The bytes the caller may still download. A damaged record whose byte
// counts are not numbers at all yields "0".
Str255 BytesAvailable() {
    const std::int32_t limit = DoorInfo.ByteLimit;
    if (DoorInfo.RatioType == RatioDisabled) {
        const auto left = static_cast<std::uint32_t>(limit) - static_cast<std::uint32_t>(DoorInfo.BytesUsed.Load());
        return LongToText(static_cast<std::int32_t>(left), 0);
    }
    const double a = DoorInfo.Ratio * DoorInfo.UploadBytes.Load() - DoorInfo.DownloadBytes.Load();
    if (a > limit) return LongToText(limit, 0);
    if (a <= 0 || std::isnan(a)) return Str255("0");
    if (a >= LongMax) return LongToText(LongMax, 0);
    return LongToText(static_cast<std::int32_t>(RoundHalfEven(a)), 0);
}

const char* RatioTypeText(std::uint8_t type) {
    static constexpr const char* names[] = {"NONE", "FILES&BYTES", "FILES", "BYTES", "DISABLED"};
    return type < std::size(names) ? names[type] : "";
}

// Up to max characters from pos, stopping before stop and at the end of the
// text; pos moves past them.
Str255 TakeUpTo(const Str255& text, std::size_t& pos, std::size_t max, char stop) {
    Str255 taken;
    while (taken.size() < max && pos <= text.size() && text.At(pos) != stop) taken += text.At(pos++);
    return taken;
}

void GotoXY(MacroCall& m) {
    std::size_t pos = m.st.Pos;
    const std::int16_t x = TextToInt(TakeUpTo(m.text, pos, 2, ','));
    ++pos;  // the ","
    const std::int16_t y = TextToInt(TakeUpTo(m.text, pos, 2, '@'));
    m.st.Pos = static_cast<std::uint16_t>(pos);
    if (m.pass == Pass::Screen) CursorTo(x, y);
    Yield(m, "", 0);
}

// One digit selects an entry of the door's MciList; an empty value lets a
// width suffix follow by stepping back onto the character before the ":".
void Mci(MacroCall& m) {
    const char digit = m.text.At(m.st.Pos);
    ++m.st.Pos;
    const MciEntry* entry = nullptr;
    if (digit >= '1' && digit <= '9') entry = MciGet(digit - '0');
    if (entry) {
        Yield(m, entry->text.view());
    } else {
        m.st.Value.Clear();
    }
    if (m.st.Width == 0 && m.text.At(m.st.Pos) == ':') --m.st.Pos;
}

void Pause(MacroCall& m) {
    if (m.pass == Pass::Screen) {
        PausePrompt();
        Yield(m, "", 5);
    } else {
        Yield(m, m.text.view().substr(m.at - 1, PauseCaptureLength), 5);
    }
}

void PageSwitch(MacroCall& m, bool on) {
    Session->PagePause = on;
    Session->LinesShown = 0;
    m.st.Value.Clear();
}

struct MacroEntry {
    std::string_view name;
    bool screenOnly;  // not recognised at all in the capture pass
    void (*act)(MacroCall&);
};

constexpr MacroEntry MacroTable[] = {
    {"BAUDSTR", false, [](MacroCall& m) { Yield(m, DoorInfo.BaudText.view()); }},
    {"BOARDNAME", false, [](MacroCall& m) { Yield(m, Config.BoardName.view()); }},
    {"BYTESAVAIL", false, [](MacroCall& m) { Yield(m, BytesAvailable().view()); }},
    {"CALLS", false, [](MacroCall& m) { YieldLong(m, DoorInfo.Calls); }},
    {"COMPUTER", false, [](MacroCall& m) { Yield(m, DoorInfo.ComputerType.view()); }},
    {"CONFNUM", false,
     [](MacroCall& m) {
         const std::int16_t n =
             Config.GroupConfNumbers ? GroupConfIndex(CurrentConference()) : DoorInfo.ConfNumber.Load();
         Yield(m, IntToText(n, 0).view());
     }},
    {"CONFNAME", false, [](MacroCall& m) { Yield(m, ConfName(CurrentConference()).view()); }},
    {"CPSDOWN", false, [](MacroCall& m) { YieldLong(m, DoorInfo.CpsDown); }},
    {"CPSUP", false, [](MacroCall& m) { YieldLong(m, DoorInfo.CpsUp); }},
    {"LEFT", false, [](MacroCall& m) { YieldEsc(m, 'D'); }},
    {"RIGHT", false, [](MacroCall& m) { YieldEsc(m, 'C'); }},
    {"REALNAME", false, [](MacroCall& m) { Yield(m, DoorInfo.RealName.view()); }},
    {"LOCATION", false, [](MacroCall& m) { Yield(m, DoorInfo.UserLocation.view()); }},
    {"PHONE", false, [](MacroCall& m) { Yield(m, DoorInfo.PhoneNumber.view()); }},
    {"WHO1", false, [](MacroCall& m) { Yield(m, DoorInfo.WhoFlag ? "YES" : "NO ", 3); }},
    {"LASTDIR", false, [](MacroCall& m) { YieldLong(m, LastDirNumber(CurrentConference())); }},
    {"SYSOP", false, [](MacroCall& m) { Yield(m, Config.SysopName.view()); }},
    {"HANGUP", true,
     [](MacroCall& m) {
         if (Config.ComBaud.Load() != 0) PortHangUp();
         Yield(m, "", 0);
     }},
    {"LOCATED", false, [](MacroCall& m) { Yield(m, Config.BoardLocation.view()); }},
    {"USERNAME", false, [](MacroCall& m) { Yield(m, DoorInfo.UserName.view()); }},
    {"SENTBY", false, [](MacroCall& m) { Yield(m, DoorInfo.SentBy.view()); }},
    {"NAME", false, [](MacroCall& m) { Yield(m, DoorInfo.UserName.view()); }},
    {"ONLINEBAUD", false, [](MacroCall& m) { Yield(m, DoorInfo.OnlineBaud.view()); }},
    {"NODE", false, [](MacroCall& m) { YieldLong(m, DoorInfo.NodeNumber); }},
    {"NETNAME", false, [](MacroCall& m) { Yield(m, DoorInfo.NetName.view()); }},
    {"ENTER", false, [](MacroCall& m) { Yield(m, "\r\n", 5); }},
    {"TIMELEFT", false, [](MacroCall& m) { YieldLong(m, DoorInfo.SecondsLeft.Load() / 60); }},
    {"TIME", false, [](MacroCall& m) { Yield(m, TimeText().view(), 8); }},
    {"DATE", false, [](MacroCall& m) { Yield(m, DateText().view(), 8); }},
    {"DELAY", false,
     [](MacroCall& m) {
         if (m.pass == Pass::Screen) DosDelay(DelayMs);
         Yield(m, "", 5);
     }},
    {"PROTOCOL", false,
     [](MacroCall& m) {
         if (DoorInfo.Protocol == 0) Yield(m, "None");
         else Yield(m, ProtocolName(Config, DoorInfo.Protocol).view());
     }},
    {"PAUSEOFF", false, [](MacroCall& m) { PageSwitch(m, false); }},
    {"PAUSEON", false, [](MacroCall& m) { PageSwitch(m, true); }},
    {"PAUSE", false, Pause},
    {"DLBYTES", false, [](MacroCall& m) { Yield(m, RealToText(DoorInfo.DownloadBytes, 0).view()); }},
    {"RATIOTYPE", false, [](MacroCall& m) { Yield(m, RatioTypeText(DoorInfo.RatioType)); }},
    {"RATIO", false,
     [](MacroCall& m) {
         if (DoorInfo.RatioType >= RatioDisabled) Yield(m, "DISABLED");
         else YieldLong(m, DoorInfo.Ratio);
     }},
    {"MSGLEFT", false, [](MacroCall& m) { YieldLong(m, DoorInfo.MessagesLeft); }},
    {"MSGREAD", false, [](MacroCall& m) { YieldLong(m, DoorInfo.MessagesRead); }},
    {"LASTDATEON", false, [](MacroCall& m) { Yield(m, DoorInfo.LastDateOn.view()); }},
    {"SECURITY", false, [](MacroCall& m) { YieldLong(m, DoorInfo.SecurityLevel); }},
    {"UPBYTES", false, [](MacroCall& m) { Yield(m, RealToText(DoorInfo.UploadBytes, 0).view()); }},
    {"DLFILES", false, [](MacroCall& m) { YieldLong(m, DoorInfo.DownloadFiles); }},
    {"UPFILES", false, [](MacroCall& m) { YieldLong(m, DoorInfo.UploadFiles); }},
    {"UP", false, [](MacroCall& m) { YieldEsc(m, 'A'); }},
    {"DOWN", false, [](MacroCall& m) { YieldEsc(m, 'B'); }},
    {"GOTOXY:", false, GotoXY},
    {"MCI", false, Mci},
};

// For each first and second letter (either case) the first entry of the
// table whose name begins with them, and for each entry the next one with
// the same two letters: a name is tried only when the text's first two
// letters are its own.
constexpr std::uint8_t NoEntry = 0xFF;
constexpr std::uint8_t NotALetter = 26;
struct LetterPairIndex {
    std::uint8_t letter[256] = {};                                 // 0 to 25 for A to Z and a to z, else NotALetter
    std::uint8_t first[(NotALetter + 1) * (NotALetter + 1)] = {};  // by Pair
    std::uint8_t next[std::size(MacroTable)] = {};
    // Whether a name begins with the pair: the common miss is one look-up
    // here, where a test of first would be a comparison.
    bool named[(NotALetter + 1) * (NotALetter + 1)] = {};
    constexpr LetterPairIndex() {
        for (std::uint8_t& l : letter) l = NotALetter;
        for (int c = 'A'; c <= 'Z'; ++c) letter[c] = letter[c - 'A' + 'a'] = static_cast<std::uint8_t>(c - 'A');
        for (std::uint8_t& f : first) f = NoEntry;
        for (std::size_t i = std::size(MacroTable); i-- > 0;) {
            const std::size_t pair = Pair(MacroTable[i].name[0], MacroTable[i].name[1]);
            next[i] = first[pair];
            first[pair] = static_cast<std::uint8_t>(i);
            named[pair] = true;
        }
    }
    constexpr std::size_t Pair(char a, char b) const {
        return letter[static_cast<unsigned char>(a)] * (NotALetter + 1u) + letter[static_cast<unsigned char>(b)];
    }
};
constexpr LetterPairIndex NamesByFirstLetters;
static_assert(std::size(MacroTable) < NoEntry);

// Every name begins with two of the letters A to Z.
constexpr bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool NamesBeginWithTwoLetters() {
    for (const MacroEntry& entry : MacroTable)
        if (entry.name.size() < 2 || !IsCapital(entry.name[0]) || !IsCapital(entry.name[1])) return false;
    return true;
}
static_assert(NamesBeginWithTwoLetters());

// The name at pos (its first two letters found there already): the rest of
// it follows them, folded to upper case. A text that ends first is shorter
// than the name.
bool RestOfNameAt(const Str255& text, std::size_t pos, std::string_view name) {
    return EqualsUpperCase(text.view().substr(pos + 1, name.size() - 2), name.substr(2));
}

// Carries out the macro found at pos. Out of line: only a macro found has
// its call in a frame.
[[gnu::noinline]] void Act(const MacroEntry& entry, const Str255& text, std::uint16_t pos, Pass pass,
                           ExpansionState& st) {
    st.Pos = static_cast<std::uint16_t>(pos + entry.name.size());
    MacroCall call{text, static_cast<std::size_t>(pos) - 1, pass, st};
    entry.act(call);
}

}  // namespace

bool LookUpMacro(const Str255& text, std::uint16_t pos, Pass pass, ExpansionState& st) {
    // Only the names with the text's first two letters (either case) are
    // tried, in the table's order.
    // Both letters lie within the text (pos, just after an "@", is 2 or
    // more), or no name begins there: one test for the two.
    if (pos + 1 > text.size()) return false;
    const std::size_t pair = NamesByFirstLetters.Pair(text.data()[pos - 1], text.data()[pos]);
    if (!NamesByFirstLetters.named[pair]) return false;
    std::uint8_t i = NamesByFirstLetters.first[pair];
    do {
        const MacroEntry& entry = MacroTable[i];
        // The pass is looked at only for the names it rules out.
        const bool tried = !entry.screenOnly || pass == Pass::Screen;
        if (tried && RestOfNameAt(text, pos, entry.name)) {
            Act(entry, text, pos, pass, st);
            return true;
        }
        i = NamesByFirstLetters.next[i];
    } while (i != NoEntry);
    return false;
}

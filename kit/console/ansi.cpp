// The local ANSI emulation. Bytes go through a small state machine
// (LocalAnsiChar) that collects ESC "[" parameters in AnsiState.Pending;
// a final letter dispatches to one command of the table below, and every
// other byte, or the bytes of a malformed sequence, go to the plain
// character path (LocalPutChar) in the colours AnsiState holds.
#include "kit/console/ansi.h"
#include "kit/console/ansi_internal.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "kit/console/statusline.h"
#include "kit/session/globals.h"
#include "kit/util/byteset.h"
#include "platform/crt/crt.h"

AnsiStateRecord AnsiState;

namespace {

constexpr unsigned char Esc = 27;
constexpr char FormFeed = 12;
constexpr int NoParam = -1;               // "none": no parameter given
constexpr std::size_t MaxPending = 50;    // longer sequences are shown as text
constexpr std::size_t FirstParamPos = 3;  // just after ESC "["
constexpr int MaxParamDigits = 3;         // three digits make a sequence fail
constexpr int Columns = 80;
constexpr int TabStop = 8;
constexpr int DefaultForeground = 7;
constexpr int Black = 0;

// ANSI colour numbers 0..7 as PC console colours.
constexpr std::int16_t AnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Screen modes of the six line-mode flags, in the order they are applied.
struct LineMode {
    Bool8 ConfigRecord::*flag;
    int rows;
};
constexpr LineMode LineModes[] = {
    {&ConfigRecord::Lines25, 25}, {&ConfigRecord::Lines30, 30}, {&ConfigRecord::Lines34, 34},
    {&ConfigRecord::Lines43, 43}, {&ConfigRecord::Lines50, 50}, {&ConfigRecord::Lines60, 60},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int TextAreaRows() { return CrtWindowBottom() - CrtWindowTop() + 1; }

// A pending sequence's text is shown as it came by this: ESC "[" and the
// digits and ";" after it are all characters LocalPutChar shows as
// themselves, so they go to the screen as one plain run.
void PutPlainRun(std::string_view run);

// Shows the pending text as plain text and starts afresh. Kept out of line:
// its copy would weigh on every caller's frame.
[[gnu::noinline]] void ShowPendingAsText() {
    Str255 text;
    text.Assign(AnsiState.Pending.view());
    AnsiState.Pending.Clear();
    PutPlainRun(text.view());
}

// The same, and one more character (any character, through LocalPutChar).
void FailSequence(char last) {
    ShowPendingAsText();
    LocalPutChar(static_cast<unsigned char>(last));
}

// How much of Pending the command being carried out has taken: its next
// parameter starts here. Pending itself stays as it is until the command
// ends, and shows as ESC "[" followed by what is not yet taken.
std::size_t ParamAt = FirstParamPos - 1;

// A parameter of three digits: the sequence (ESC "[" and what is not yet
// taken) and its final letter are shown as text, and Pending is left empty.
[[gnu::noinline]] void FailThreeDigits(char final) {
    AnsiState.Pending.Erase(FirstParamPos - 1, ParamAt - (FirstParamPos - 1));
    FailSequence(final);
}

// What TakeParam gives for a parameter of three digits.
constexpr int ThreeDigits = -2;

// Takes the next parameter off Pending: NoParam when none is left, 0 for an
// empty one, else the one- or two-digit value; ThreeDigits for three digits,
// which fail the sequence. Inlined into the commands, which read their
// parameters in a loop.
[[gnu::always_inline]] inline int TakeParam() {
    const std::string_view p = AnsiState.Pending.view();
    if (p.size() <= ParamAt) return NoParam;
    const char* params = p.data() + ParamAt;
    const std::size_t left = p.size() - ParamAt;
    // Only digits and ";" follow ESC "[": a character that is no ";" is a
    // digit, and a leading digit settles it.
    if (params[0] == ';') {
        if (std::string_view(params, left).find_first_not_of(';') == std::string_view::npos) return NoParam;
        ++ParamAt;
        return 0;
    }
    // One or two digits; a third fails the sequence.
    static_assert(MaxParamDigits == 3);
    int value = params[0] - '0';
    std::size_t digits = 1;
    if (left > 1 && params[1] != ';') {
        if (left > 2 && params[2] != ';') return ThreeDigits;
        value = value * 10 + (params[1] - '0');
        digits = 2;
    }
    ParamAt += digits < left && params[digits] == ';' ? digits + 1 : digits;
    return value;
}

// The same, a sequence that fails (above) being shown as text.
[[gnu::always_inline]] inline int ReadParam(char final) {
    const int value = TakeParam();
    if (value != ThreeDigits) return value;
    FailThreeDigits(final);
    return NoParam;
}

int ReadCount(char final) {
    int n = ReadParam(final);
    return n == NoParam ? 1 : n;
}

void CursorUpCmd(char final) {
    int n = ReadCount(final);
    CrtGotoXY(CrtWhereX(), std::max(1, CrtWhereY() - n));
}

void CursorDownCmd(char final) {
    int n = ReadCount(final);
    CrtGotoXY(CrtWhereX(), std::min(TextAreaRows(), CrtWhereY() + n));
}

void CursorRightCmd(char final) {
    int n = ReadCount(final);
    CrtGotoXY(std::min(Columns, CrtWhereX() + n), CrtWhereY());
}

void CursorLeftBy(int n) { CrtGotoXY(std::max(1, CrtWhereX() - n), CrtWhereY()); }

void CursorLeftCmd(char final) { CursorLeftBy(ReadCount(final)); }

// Row and column as the caller's terminal counts them; a row beyond the
// caller's page or a column beyond 80 is not followed.
void CursorToCmd(char final) {
    int row = std::max(1, ReadParam(final));
    int column = std::max(1, ReadParam(final));
    if (column > Columns || row > DoorInfo.PageLength) return;
    CrtGotoXY(column, row);
}

// Clears whole rows first..last of the text area to spaces on black; the
// cursor stays where it was.
void ClearRows(int first, int last) {
    int x = CrtWhereX();
    int y = CrtWhereY();
    CrtTextBackground(Black);
    for (int row = first; row <= last; ++row) {
        CrtGotoXY(1, row);
        CrtClrEol();
    }
    CrtGotoXY(x, y);
}

void EraseDisplayCmd(char final) {
    switch (ReadParam(final)) {
    case 2:
        CrtTextBackground(Black);
        ClearLocalScreen();
        break;
    case 0: ClearRows(CrtWhereY(), std::min<int>(DoorInfo.PageLength, TextAreaRows())); break;
    case 1: ClearRows(1, CrtWhereY()); break;
    default: break;
    }
}

void EraseLineCmd(char) {
    CrtTextBackground(Black);
    CrtClrEol();
}

// What parameters of ESC [ ... m do to the colours and modes: each of them
// kept (its keep mask all ones) or set to the value given. The modes and
// whether the attributes count as changed are bits of one byte. Effects of
// one parameter after another make one effect of the same kind, so that a
// whole sequence applies at once.
constexpr std::uint8_t BoldBit = 1, BlinkBit = 2, ReverseBit = 4, ChangedBit = 8;
constexpr std::uint8_t AllModes = BoldBit | BlinkBit | ReverseBit;

struct AttrEffect {
    std::int16_t keepForeground = -1, foreground = 0;
    std::int16_t keepBackground = -1, background = 0;
    std::uint8_t keepModes = 0xFF, modes = 0;
};

constexpr AttrEffect Then(const AttrEffect& a, const AttrEffect& b) {
    AttrEffect e;
    e.keepForeground = static_cast<std::int16_t>(a.keepForeground & b.keepForeground);
    e.foreground = static_cast<std::int16_t>((a.foreground & b.keepForeground) | b.foreground);
    e.keepBackground = static_cast<std::int16_t>(a.keepBackground & b.keepBackground);
    e.background = static_cast<std::int16_t>((a.background & b.keepBackground) | b.background);
    e.keepModes = static_cast<std::uint8_t>(a.keepModes & b.keepModes);
    e.modes = static_cast<std::uint8_t>((a.modes & b.keepModes) | b.modes);
    return e;
}

// Grey on black, no modes; no change of attributes is counted.
constexpr AttrEffect ResetEffect = {0, DefaultForeground, 0, Black, static_cast<std::uint8_t>(~AllModes), 0};

// Sets the mode bits given (and counts a change).
constexpr AttrEffect SetModes(std::uint8_t bits) {
    AttrEffect e;
    e.keepModes = static_cast<std::uint8_t>(~(bits | ChangedBit));
    e.modes = static_cast<std::uint8_t>(bits | ChangedBit);
    return e;
}

// One parameter: 0 resets, 1, 5 and 7 set bold, blink and reverse, 30-37
// and 40-47 set the foreground and the background; those and 38 and 39
// (which change no colour) count as a change. Others do nothing.
constexpr AttrEffect EffectOf(int value) {
    if (value == 0) return ResetEffect;
    if (value == 1) return SetModes(BoldBit);
    if (value == 5) return SetModes(BlinkBit);
    if (value == 7) return SetModes(ReverseBit);
    if (value < 30 || value > 47) return AttrEffect{};
    AttrEffect e = SetModes(0);
    if (value <= 37) {
        e.keepForeground = 0;
        e.foreground = AnsiToPc[value - 30];
    } else if (value >= 40) {
        e.keepBackground = 0;
        e.background = AnsiToPc[value - 40];
    }
    return e;
}

// The effect of every value a parameter can have (at most two digits).
struct AttrEffects {
    AttrEffect of[100];
    constexpr AttrEffects() {
        for (int v = 0; v < 100; ++v) of[v] = EffectOf(v);
    }
};
constexpr AttrEffects ParamEffects;

void Apply(const AttrEffect& e) {
    static_assert(BoldBit == 1 << 0 && BlinkBit == 1 << 1 && ReverseBit == 1 << 2 && ChangedBit == 1 << 3);
    AnsiState.Foreground = static_cast<std::int16_t>((AnsiState.Foreground & e.keepForeground) | e.foreground);
    AnsiState.Background = static_cast<std::int16_t>((AnsiState.Background & e.keepBackground) | e.background);
    const unsigned now = AnsiState.Bold | AnsiState.Blink << 1 | AnsiState.Reverse << 2 | AnsiState.AttrChanged << 3;
    const unsigned modes = (now & e.keepModes) | e.modes;
    AnsiState.Bold = modes & 1;
    AnsiState.Blink = modes >> 1 & 1;
    AnsiState.Reverse = modes >> 2 & 1;
    AnsiState.AttrChanged = modes >> 3 & 1;
}

// The last colour sequence carried out whole (ESC "[", its parameters and
// "m") and its effect: it depends on nothing but the sequence, and the same
// sequence again (a chat's speaker colour before every key) is applied
// without being read.
// Its last two characters are looked at first: another sequence there
// mostly differs in them, and two characters take one comparison.
std::uint16_t LastTwo(std::string_view text) {
    std::uint16_t two;
    std::memcpy(&two, text.data() + text.size() - sizeof two, sizeof two);
    return two;
}

struct KnownColours {
    Str255 sequence;
    AttrEffect effect;
    std::uint16_t lastTwo;
    // Whether text begins with the sequence.
    bool Begins(std::string_view text) const {
        const std::size_t n = sequence.size();
        return text.size() >= n && LastTwo(text.substr(0, n)) == lastTwo && text.starts_with(sequence.view());
    }
};
KnownColours Known = {Str255("\x1b[m"), ResetEffect, LastTwo("\x1b[m")};

// The parameters one after another; a parameter of three digits fails the
// sequence after those before it have taken effect.
void AttributesCmd(char final) {
    AttrEffect e = AnsiState.Pending.size() == FirstParamPos - 1 ? ResetEffect : AttrEffect{};  // ESC "[" alone
    int value;
    while ((value = TakeParam()) >= 0) e = Then(e, ParamEffects.of[value]);
    Apply(e);
    if (value == ThreeDigits) {
        FailThreeDigits(final);
        return;
    }
    Known.sequence.Assign(AnsiState.Pending.view());
    Known.sequence += final;
    Known.effect = e;
    Known.lastTwo = LastTwo(Known.sequence.view());
}

void SavePositionCmd(char) {
    AnsiState.SavedRow = static_cast<std::int16_t>(CrtWhereY());
    AnsiState.SavedColumn = static_cast<std::int16_t>(CrtWhereX());
}

// One restore per save.
void RestorePositionCmd(char) {
    if (AnsiState.SavedRow != -1) CrtGotoXY(AnsiState.SavedColumn, AnsiState.SavedRow);
    AnsiState.SavedRow = -1;
    AnsiState.SavedColumn = -1;
}

struct FinalCommand {
    char final;
    void (*run)(char final);
};
constexpr FinalCommand FinalCommands[] = {
    {'A', CursorUpCmd},   {'B', CursorDownCmd},   {'C', CursorRightCmd},     {'D', CursorLeftCmd},
    {'H', CursorToCmd},   {'f', CursorToCmd},     {'J', EraseDisplayCmd},    {'K', EraseLineCmd},
    {'m', AttributesCmd}, {'s', SavePositionCmd}, {'u', RestorePositionCmd},
};

// The commands by final letter: 1 + the index in FinalCommands, 0 for none.
struct FinalIndex {
    std::uint8_t of[256] = {};
    constexpr FinalIndex() {
        for (std::size_t i = 0; i < std::size(FinalCommands); ++i)
            of[static_cast<unsigned char>(FinalCommands[i].final)] = static_cast<std::uint8_t>(i + 1);
    }
};
constexpr FinalIndex FinalIndexTable;

const FinalCommand* FindFinal(unsigned char ch) {
    const std::uint8_t i = FinalIndexTable.of[ch];
    return i == 0 ? nullptr : &FinalCommands[i - 1];
}

// Carries out the command of Pending with its final letter; Pending is
// empty afterwards.
void RunCommand(const FinalCommand& command) {
    ParamAt = FirstParamPos - 1;
    command.run(command.final);
    AnsiState.Pending.Clear();
}

// Bold, blink and reverse are applied to the stored colours, so they
// accumulate over later colour changes.
void ApplyPendingModes() {
    if (!AnsiState.AttrChanged) return;
    if (AnsiState.Bold) AnsiState.Foreground = static_cast<std::int16_t>(AnsiState.Foreground | 8);
    if (AnsiState.Blink) AnsiState.Foreground = static_cast<std::int16_t>(AnsiState.Foreground | 16);
    if (AnsiState.Reverse) std::swap(AnsiState.Foreground, AnsiState.Background);
    AnsiState.AttrChanged = false;
}

// Backspace erases the character left of the cursor; in column 1 it
// erases column 80 of the row above.
void Backspace() {
    int x = CrtWhereX();
    int y = CrtWhereY();
    if (x > 1) {
        CrtWrite(8);
        CrtWrite(' ');
        CrtWrite(8);
    } else if (y > 1) {
        CrtGotoXY(Columns, y - 1);
        CrtWrite(' ');
        CrtGotoXY(Columns, y - 1);
    }
}

void Tab() {
    int x = CrtWhereX();
    int next = (x / TabStop + 1) * TabStop;
    if (x < Columns && next < Columns) {
        CrtGotoXY(next, CrtWhereY());
    } else {
        CrtWrite(13);
        CrtWrite(10);
    }
}

// The characters LocalPutChar does not show as themselves: ESC and the
// controls BEL to CR. Every other one is plain.
constexpr ByteSet NotPlain = {Esc, 7, 8, 9, 10, 11, 12, 13};

void ApplyColours() {
    ApplyPendingModes();
    CrtTextColors(AnsiState.Foreground, AnsiState.Background);
}

// A run of plain characters: the colours are set once for all of them.
// The run holds none of the console's controls (they are all in NotPlain).
void PutPlainRun(std::string_view run) {
    ApplyColours();
    CrtWritePrintable(run);
}

}  // namespace

void ResetAnsiState() {
    AnsiState.Pending = Str255();
    Apply(ResetEffect);
    AnsiState.AttrChanged = false;
    AnsiState.SavedRow = -1;
    AnsiState.SavedColumn = -1;
}

void LocalAnsiChar(unsigned char ch) {
    Str255& pending = AnsiState.Pending;
    if (ch != Esc && pending.empty()) {
        LocalPutChar(ch);
    } else if (ch == Esc) {
        if (pending.empty()) pending += static_cast<char>(Esc);
        else FailSequence(static_cast<char>(ch));
    } else if (pending.size() == 1) {  // ESC alone
        if (ch == '[') pending += '[';
        else FailSequence(static_cast<char>(ch));
    } else if (ch == '[') {
        FailSequence('[');
    } else if (const FinalCommand* command = FindFinal(ch)) {
        RunCommand(*command);
    } else if (IsDigit(static_cast<char>(ch)) || ch == ';') {
        pending += static_cast<char>(ch);
        if (pending.size() > MaxPending) ShowPendingAsText();
    } else {
        FailSequence(static_cast<char>(ch));
    }
}

namespace {

constexpr ByteSet ParamCharacters = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ';'};

// A whole well-formed sequence at the start of text, which starts with an
// ESC: "[", digits and ";" (short enough that Pending would not overflow),
// and a final letter. Its length, or 0 when the bytes must go one at a time.
std::size_t WholeSequence(std::string_view text) {
    if (text.size() < 3 || text[1] != '[') return 0;
    // Pending takes at most MaxPending characters before the final letter.
    const std::size_t limit = std::min(text.size(), MaxPending + 1);
    std::size_t end = 2;
    while (end < limit && ParamCharacters.Has(static_cast<unsigned char>(text[end]))) ++end;
    if (end == limit || FindFinal(static_cast<unsigned char>(text[end])) == nullptr) return 0;
    return end + 1;
}

}  // namespace

namespace {

void InterpretCopied(std::string_view rest);

// Outside a sequence, a run of plain characters goes to the screen at once,
// as LocalPutChar would put each of them, and a whole sequence is carried
// out at once, as its bytes one by one would leave Pending before the final
// letter. Those change nothing but the screen and the emulation's state;
// before anything else (which may clear the screen and draw the status
// line: a form feed, an ESC, a sequence spanning calls) the rest of the
// text is copied, so that the caller's text stays as it was.
void Interpret(std::string_view v, bool copied) {
    std::size_t i = 0;
    while (i < v.size()) {
        if (!AnsiState.Pending.empty()) {
            // A sequence begun in an earlier call: its bytes go one at a time.
            if (!copied) {
                InterpretCopied(v.substr(i));
                return;
            }
            LocalAnsiChar(static_cast<unsigned char>(v[i++]));
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(v[i]);
        if (!NotPlain.Has(c)) {
            const std::size_t end = NotPlain.FindFirst(v, i + 1);
            PutPlainRun(v.substr(i, end - i));
            i = end;
            continue;
        }
        if (c == Esc) {
            if (Known.Begins(v.substr(i))) {
                Apply(Known.effect);
                i += Known.sequence.size();
                continue;
            }
            const std::size_t sequence = WholeSequence(v.substr(i));
            const unsigned char final = sequence > 0 ? static_cast<unsigned char>(v[i + sequence - 1]) : 0;
            if (sequence > 0 && (copied || final != 'J')) {
                AnsiState.Pending.Assign(v.substr(i, sequence - 1));
                RunCommand(*FindFinal(final));
                i += sequence;
                continue;
            }
        } else if (c != FormFeed) {
            // A control outside a sequence that does not clear the screen.
            LocalPutChar(c);
            ++i;
            continue;
        }
        if (!copied) {
            InterpretCopied(v.substr(i));
            return;
        }
        LocalAnsiChar(static_cast<unsigned char>(v[i++]));
    }
}

// Out of line: the copy would weigh on the frame of every call of Interpret.
[[gnu::noinline]] void InterpretCopied(std::string_view rest) {
    Str255 copy;
    copy.Assign(rest);
    Interpret(copy.view(), true);
}

}  // namespace

void LocalAnsiText(const Str255& text) {
    if (!text.empty()) Interpret(text.view(), false);
}

// The whole sequence would leave nothing pending and take its count of at
// most two digits as the command reads it.
bool LocalAnsiCursorLeft(int n) {
    if (!AnsiState.Pending.empty() || n < 0 || n >= 100) return false;
    CursorLeftBy(n);
    return true;
}

void LocalAnsiLine(const Str255& text) {
    LocalAnsiText(text);
    CrtWriteLn();
}

void LocalAnsiLineEnd() {
    LocalAnsiChar('\r');
    CrtWriteLn();
}

void LocalPutChar(unsigned char ch) {
    ApplyColours();
    switch (ch) {
    case 7: break;  // the local screen does not sound
    case 8: Backspace(); break;
    case 9: Tab(); break;
    case 10:
        CrtTextBackground(Black);
        CrtWrite(10);
        break;
    case 11: CrtGotoXY(1, 1); break;
    case 12:
        CrtTextBackground(Black);
        ClearLocalScreen();
        break;
    case 13:
        CrtTextBackground(Black);
        CrtWrite(13);
        break;
    default: CrtWrite(ch); break;
    }
}

void ClearLocalScreen() {
    int lastRow = Session->ScreenLines;
    if (DoorInfo.StatusLineOn) {
        ResetTextMode();
        CrtWindow(1, 3, Columns, lastRow);
        DrawStatusLine();
    } else {
        CrtWindow(1, 1, Columns, lastRow);
        ResetTextMode();
    }
    CrtGotoXY(1, 1);
}

void ResetTextMode() {
    int mode = Config.MonoDisplay ? ModeBW80 : ModeCO80;
    for (const LineMode& m : LineModes)
        if (Config.*m.flag) CrtTextMode(mode, m.rows);
}

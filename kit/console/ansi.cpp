// The local ANSI emulation. Bytes go through a small state machine
// (LocalAnsiChar) that collects ESC "[" parameters in AnsiState.Pending;
// a final letter dispatches to one command of the table below, and every
// other byte, or the bytes of a malformed sequence, go to the plain
// character path (LocalPutChar) in the colours AnsiState holds.
#include "kit/console/ansi.h"
#include "kit/console/ansi_internal.h"

#include <algorithm>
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

// Takes the next parameter off Pending: NoParam when none is left, 0 for an
// empty one, else the one- or two-digit value; three digits fail the
// sequence (above). Inlined into the commands, which read their parameters
// in a loop.
[[gnu::always_inline]] inline int ReadParam(char final) {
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
        if (left > 2 && params[2] != ';') {
            FailThreeDigits(final);
            return NoParam;
        }
        value = value * 10 + (params[1] - '0');
        digits = 2;
    }
    ParamAt += digits < left && params[digits] == ';' ? digits + 1 : digits;
    return value;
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

void ResetColours() {
    AnsiState.Foreground = DefaultForeground;
    AnsiState.Background = Black;
    AnsiState.Bold = false;
    AnsiState.Blink = false;
    AnsiState.Reverse = false;
}

// One parameter of ESC [ ... m.
void ApplyAttribute(int value) {
    switch (value) {
    case 0: ResetColours(); return;
    case 1: AnsiState.Bold = true; break;
    case 5: AnsiState.Blink = true; break;
    case 7: AnsiState.Reverse = true; break;
    default:
        if (value < 30 || value > 47) return;  // not an attribute of ours
        if (value <= 37) AnsiState.Foreground = AnsiToPc[value - 30];
        if (value >= 40) AnsiState.Background = AnsiToPc[value - 40];
        break;  // 38 and 39 change no colour but still count as a change
    }
    AnsiState.AttrChanged = true;
}

void AttributesCmd(char final) {
    if (AnsiState.Pending.size() == FirstParamPos - 1) ResetColours();  // ESC "[" alone
    for (int value = ReadParam(final); value != NoParam; value = ReadParam(final)) ApplyAttribute(value);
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
    ResetColours();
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

// Expansion of the display language into at most three pieces.
//
// The scanner looks at the character at Pos and takes the first case that
// fits: a plain character, @CLS@, an @X colour code, an @-macro or a width
// suffix. Every call works on its own ExpansionState, so a macro that prints
// (and thereby expands another text) never disturbs the expansion it sits in.
#include "kit/output/expand.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "kit/output/macros.h"
#include "kit/output/output.h"
#include "kit/session/globals.h"
#include "kit/util/byteset.h"
#include "kit/util/text.h"

namespace {

constexpr char Esc = 27;
constexpr char CtrlA = 1;
constexpr char FormFeed = 12;
// Colour sequences use one less than the piece limit.
constexpr std::size_t PieceLimit = ExpansionPieceLimit;
constexpr std::size_t ColourPieceLimit = 254;
constexpr std::size_t ColourCodeLength = 4;  // "@", "X", background, foreground
constexpr std::size_t ClsCodeLength = 5;     // "@CLS@"
constexpr std::size_t SuffixDigitsMax = 5;

struct ColourRow {
    char digit;
    const char* background;
    const char* foreground;
};

// PC attribute colour digits onto ANSI colour numbers; the last row serves
// every other character.
constexpr ColourRow ColourTable[] = {
    {'0', ";40", "[0;30"},   {'1', ";44", "[0;34"},   {'2', ";42", "[0;32"},   {'3', ";46", "[0;36"},
    {'4', ";41", "[0;31"},   {'5', ";45", "[0;35"},   {'6', ";43", "[0;33"},   {'7', ";47", "[0;37"},
    {'8', ";40;5", "[1;30"}, {'9', ";44;5", "[1;34"}, {'A', ";42;5", "[1;32"}, {'B', ";46;5", "[1;36"},
    {'C', ";41;5", "[1;31"}, {'D', ";45;5", "[1;35"}, {'E', ";43;5", "[1;33"}, {'F', ";47;5", "[1;37"},
    {'\0', ";47", "[1;30"},
};

// The row of every character: its own, or the last.
struct ColourIndex {
    std::uint8_t of[256] = {};
    constexpr ColourIndex() {
        for (std::uint8_t& row : of) row = static_cast<std::uint8_t>(std::size(ColourTable) - 1);
        for (std::size_t i = std::size(ColourTable) - 1; i-- > 0;)
            of[static_cast<unsigned char>(ColourTable[i].digit)] = static_cast<std::uint8_t>(i);
    }
};
constexpr ColourIndex ColourRows;

const ColourRow& ColourRowFor(char digit) { return ColourTable[ColourRows.of[static_cast<unsigned char>(digit)]]; }

char Upper(char c) { return UpperChar(c); }

bool AnsiCaller() {
    const std::string_view e = DoorInfo.Emulation.view();
    return e.size() == 3 && Upper(e[0]) == 'A' && Upper(e[1]) == 'N' && Upper(e[2]) == 'S';
}

// The piece rule: an addition is never split; it goes wholly into the first
// piece it fits, the third piece taking whatever comes.
void AddToPieces(ExpansionState& st, std::string_view add, std::size_t limit) {
    const std::size_t k = add.size();
    if (st.Piece == 0 && st.out.p[0].size() + k >= limit) st.Piece = 1;
    if (st.Piece == 1 && st.out.p[1].size() + k >= limit) st.Piece = 2;
    st.out.p[st.Piece] += add;
}

// Removes up to n characters from the end of the piece being filled.
void CutCurrentPiece(ExpansionState& st, std::size_t n) {
    Str255& piece = st.out.p[st.Piece];
    piece.Truncate(piece.size() > n ? piece.size() - n : 0);
}

// After a matched macro and after a width suffix: remember the value, swallow
// a closing "@" (or, after an item of width 0, whatever character follows),
// and add the value.
void EndOfItem(const Str255& text, ExpansionState& st) {
    if (!(st.Value == "@")) st.LastValue.Assign(st.Value.view());
    if (st.Width == 0 || text.At(st.Pos) == '@') ++st.Pos;
    AddToPieces(st, st.Value.view(), PieceLimit);
}

void PlainCharacter(const Str255& text, Pass pass, ExpansionState& st) {
    const char c = text.At(st.Pos);
    st.AfterMacro = false;
    ++st.Pos;
    if (c == CtrlA) {
        if (pass == Pass::Screen) {
            st.Acted = true;
            PausePrompt();
        }
        return;
    }
    st.Width = 0;
    AddToPieces(st, std::string_view(&c, 1), PieceLimit);
}

// A run of plain characters (none the scanner could act on) is added at
// once; the piece rule for one character each is kept: a piece takes at most
// 254 of them before the next piece begins.
constexpr const ByteSet& NotInRun = ExpansionCodes;
bool RunCharacter(char c) { return !NotInRun.Has(static_cast<unsigned char>(c)); }

void PlainRun(const Str255& text, ExpansionState& st) {
    const std::string_view v = text.view();
    const std::size_t end = NotInRun.FindFirst(v, st.Pos);
    const char* from = v.data() + st.Pos - 1;
    std::size_t left = end - (st.Pos - 1);
    // The first two pieces hold at most 254 characters each (no addition
    // brings them further); the run goes on into the next piece where it
    // does not fit, and the third takes the rest.
    for (; st.Piece < 2; ++st.Piece) {
        Str255& piece = st.out.p[st.Piece];
        const std::size_t room = PieceLimit - 1 - piece.size();
        if (left <= room) break;
        piece += std::string_view(from, room);
        from += room;
        left -= room;
    }
    st.out.p[st.Piece] += std::string_view(from, left);
    st.Width = 0;
    st.AfterMacro = false;
    st.Pos = static_cast<std::uint16_t>(end + 1);
}

void ClearScreenCode(ExpansionState& st) {
    static constexpr char ansiClear[] = {Esc, '[', '2', 'J'};
    static constexpr char formFeed[] = {FormFeed};
    if (AnsiCaller()) AddToPieces(st, std::string_view(ansiClear, sizeof ansiClear), PieceLimit);
    else AddToPieces(st, std::string_view(formFeed, sizeof formFeed), PieceLimit);
    Session->LinesShown = 1;
    st.Cleared = true;
    st.Pos += ClsCodeLength;
}

// A code cut short by the end of the text is consumed and yields nothing:
// half a colour is no colour.
void ColourCode(const Str255& text, ExpansionState& st) {
    const bool whole = st.Pos + ColourCodeLength - 1 <= text.size();
    if (whole && AnsiCaller()) {
        const char background = Upper(text.At(st.Pos + 2));
        const char foreground = text.At(st.Pos + 3);
        // ESC, at most 5 and 6 characters of the table, "m".
        char seq[16] = {Esc};
        std::size_t n = 1;
        for (const char* part : {ColourRowFor(foreground).foreground, ColourRowFor(background).background})
            for (; *part != '\0'; ++part) seq[n++] = *part;
        seq[n++] = 'm';
        AddToPieces(st, std::string_view(seq, n), ColourPieceLimit);
    }
    st.Pos += ColourCodeLength;
}

void Macro(const Str255& text, Pass pass, ExpansionState& st) {
    st.AfterMacro = true;
    if (LookUpMacro(text, static_cast<std::uint16_t>(st.Pos + 1), pass, st)) {
        st.Acted = true;
        EndOfItem(text, st);
        return;
    }
    // No known macro (an e-mail address, say): the "@" is shown as it is.
    AddToPieces(st, "@", PieceLimit);
    ++st.Pos;
}

// A width that can be applied: a number of the usual syntax from 0 to 255.
// Anything else (empty, not a number, negative, too wide) is not a width.
bool ParseWidth(std::string_view digits, std::size_t& n) {
    if (digits.empty()) return false;
    std::int32_t value = 0;
    if (!TextToLong(digits, value)) return false;
    if (value < 0 || value > 255) return false;
    n = static_cast<std::size_t>(value);
    return true;
}

// The padding of a width: n spaces (a width is at most 255).
std::string_view Spaces(std::size_t n) { return RunOf<' '>(n); }

// The value is made in place (the last value is a text of its own).
void ApplyWidth(char letter, std::size_t n, ExpansionState& st) {
    const std::size_t width = st.Width;
    const std::size_t pad = n > width ? n - width : 0;
    if (letter == 'A') {
        if (st.LastValue.size() > n) CutCurrentPiece(st, st.LastValue.size() - n);
        st.Value.Assign(Spaces(pad));
    } else {
        CutCurrentPiece(st, width);
        st.Value.Assign(Spaces(pad));
        st.Value += st.LastValue.view().substr(0, n);
    }
}

// ":A" / ":B" + n + "@" pads or cuts the value of the macro just before it.
// A malformed suffix shows its own characters and loses none of the text.
// Out of line: its texts would weigh on the frame of every expansion.
[[gnu::noinline]] void WidthSuffix(const Str255& text, ExpansionState& st) {
    const std::size_t colon = st.Pos;
    const char written = text.At(colon + 1);
    const char letter = Upper(written);
    if (!st.AfterMacro) {
        st.Value.Assign(":");
        st.Width = 0;
        EndOfItem(text, st);
        return;
    }
    const std::size_t first = colon + 2;
    // Up to the "@", at most SuffixDigitsMax characters, within the text.
    const std::size_t stop = std::min<std::size_t>(text.size() + 1, first + SuffixDigitsMax);
    std::size_t end = first;
    while (end < stop && text.view()[end - 1] != '@') ++end;
    const std::string_view digits = text.view().substr(first - 1, end - first);
    const bool closed = text.At(end) == '@';
    std::size_t n = 0;
    if (closed && ParseWidth(digits, n)) {
        ApplyWidth(letter, n, st);
        st.Pos = static_cast<std::uint16_t>(end);
    } else if (closed) {
        // Not a width: ":A" or ":B" in its place; the scan goes on after the
        // letter, so the characters that looked like a width are shown too.
        const char shown[] = {':', letter};
        st.Value.Assign(std::string_view(shown, 2));
        st.Pos = static_cast<std::uint16_t>(colon + 1);
    } else {
        // No "@" within reach: the suffix and what it collected are shown and
        // the scan goes on after them.
        const char shown[] = {':', letter == 'B' ? 'B' : written};
        st.Value.Assign(std::string_view(shown, 2));
        st.Value += digits;
        st.Pos = static_cast<std::uint16_t>(end - 1);
    }
    st.Width = 0;
    st.AfterMacro = false;
    EndOfItem(text, st);
}

bool IsWidthSuffix(const Str255& text, std::size_t pos) {
    const char next = Upper(text.At(pos + 1));
    return text.At(pos) == ':' && (next == 'A' || next == 'B');
}

// Looks at an "@" at pos followed by a "C" (either case).
bool IsClearScreenCode(const Str255& text, std::size_t pos) {
    if (pos + ClsCodeLength - 1 > text.size()) return false;
    return EqualsUpperCase(text.view().substr(pos, 4), "CLS@");
}

// The last expansion of each pass that read nothing but its text and the
// caller's emulation and did nothing but, for @CLS@, start the page's line
// count again: plain characters, colour codes, @CLS@, an "@" that starts no
// macro, a ":" that starts no width. The same text for the same pass and
// emulation expands to the same pieces, so those are given again (a chat
// prints the replacement of a typed word each time it is typed). A text that
// holds a macro or, on the screen, a Ctrl-A is expanded every time.
struct KeptExpansion {
    // The emulation field as stored (its length and three characters): an
    // emulation that reads the same but is stored otherwise only expands
    // afresh. An empty text is never kept (it expands to itself), so the
    // empty text of a new entry matches none.
    std::uint32_t emulation = 0;
    bool cleared = false;
    Str255 text;
    Pieces out;
};

KeptExpansion keptExpansions[2];

static_assert(static_cast<int>(Pass::Screen) == 0 && static_cast<int>(Pass::Capture) == 1);
KeptExpansion& KeptFor(Pass pass) { return keptExpansions[static_cast<int>(pass)]; }

static_assert(sizeof DoorInfo.Emulation == sizeof(std::uint32_t));
std::uint32_t EmulationField() {
    std::uint32_t field;
    std::memcpy(&field, &DoorInfo.Emulation, sizeof field);
    return field;
}

// The length first: most texts that are not the kept one differ in it.
bool IsKept(const KeptExpansion& kept, const Str255& text) {
    return kept.text.len == text.len && kept.text == text.view() && kept.emulation == EmulationField();
}

// The texts are copied whole, in one call each: no test on their lengths.
// Out of line, as the copy back below: their texts take no room in the
// frame of every expansion.
[[gnu::noinline]] void Keep(KeptExpansion& kept, const Str255& text, const ExpansionState& st) {
    std::memcpy(static_cast<void*>(&kept.text), &text, sizeof text);
    std::memcpy(static_cast<void*>(&kept.out), &st.out, sizeof st.out);
    kept.emulation = EmulationField();
    kept.cleared = st.Cleared;
}

[[gnu::noinline]] void GiveKept(const KeptExpansion& kept, Pieces& out) {
    for (int i = 0; i < 3; ++i) out.p[i].Assign(kept.out.p[i].view());
    if (kept.cleared) Session->LinesShown = 1;
}

}  // namespace

Pieces ExpandMacros(const Str255& text, Pass pass) {
    if (ExpandsToItself(text.view())) {
        Pieces out;
        out.p[0].Assign(text.view());
        return out;
    }
    return ExpandCodes(text, pass);
}

Pieces ExpandCodes(const Str255& text, Pass pass) {
    Pieces out;
    KeptExpansion& kept = KeptFor(pass);
    if (IsKept(kept, text)) {
        GiveKept(kept, out);
        return out;
    }
    ExpansionState st(out);
    // The character at Pos is looked at once; only an "@" or a ":" is
    // looked at further.
    while (st.Pos <= text.size()) {
        const std::size_t pos = st.Pos;
        const char c = text.At(pos);
        if (RunCharacter(c)) PlainRun(text, st);
        else if (c == '@') {
            // The character after the "@" tells @CLS@ and @X from a macro.
            const char next = Upper(text.At(pos + 1));
            if (next == 'C' && IsClearScreenCode(text, pos)) ClearScreenCode(st);
            else if (next == 'X') ColourCode(text, st);
            else Macro(text, pass, st);
        } else if (IsWidthSuffix(text, pos)) WidthSuffix(text, st);
        else PlainCharacter(text, pass, st);
    }
    if (!st.Acted) Keep(kept, text, st);
    return out;
}

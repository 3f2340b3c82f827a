// The output path: every text for the caller goes, in this order, to the
// local screen, to the capture file while capture is on, and to the caller
// unless the session runs in local mode.
#include "kit/output/output.h"

#include <algorithm>
#include <string>

#include "kit/comm/port.h"
#include "kit/console/ansi.h"
#include "kit/input/keys.h"
#include "kit/input/lineinput.h"
#include "kit/output/capture.h"
#include "kit/output/expand.h"
#include "kit/session/config.h"
#include "kit/session/globals.h"
#include "kit/util/byteset.h"
#include "kit/util/text.h"
#include "platform/crt/crt.h"

namespace {

constexpr char Esc = 27;
constexpr int PauseTextNumber = 71;
constexpr int MoreTextNumber = 72;
constexpr std::uint8_t PromptEraseWidth = 78;
constexpr int MoreAnswerLength = 2;
constexpr int CursorUpMax = 24;
constexpr int CursorUpStep = 25;
constexpr std::size_t CaptureFilterSteps = 79;
constexpr std::size_t ColourCodeLength = 4;

// A text that takes the expansion goes to the local screen and the caller
// as the screen pass's pieces (a text that expands to itself goes as it is,
// and none of these is made for it).
void ShowLocal(const Pieces& screen) {
    LocalAnsiText(screen.p[0]);
    LocalAnsiText(screen.p[1]);
    LocalAnsiText(screen.p[2]);
}

void SendPieces(const Pieces& screen) {
    PortSend(screen.p[0]);
    if (!screen.p[1].empty()) PortSend(screen.p[1]);
    if (!screen.p[2].empty()) PortSend(screen.p[2]);
}

// The capture file gets its own expansion of the filtered text, in which
// the acting macros are held back; the first piece is always written (a
// capture file that is not open is reported then), empty ones after it add
// nothing. Out of line: its texts would weigh on the frames of Print and
// PrintLn while capture is off.
[[gnu::noinline]] void CapturePieces(const Str255& text, void (*write)(std::string_view)) {
    const Pieces capture = ExpandMacros(CaptureFilter(text), Pass::Capture);
    write(capture.p[0].view());
    if (!capture.p[1].empty()) write(capture.p[1].view());
    if (!capture.p[2].empty()) write(capture.p[2].view());
}

// A text that expands to itself has no "@": its filtered copy is its first
// 79 characters, which expand to themselves.
std::string_view PlainCaptureCopy(const Str255& text) { return text.view().substr(0, CaptureFilterSteps); }

// The caller's line end; no text before it.
const Str255 NoText;

// ESC "[" n final, n in plain decimal (a minus sign kept).
Str255 CursorSequence(int n, char final) {
    Str255 seq(std::string_view(&Esc, 1));
    seq += '[';
    seq += IntToText(static_cast<std::int16_t>(n), 0);
    seq += final;
    return seq;
}

// What one piece leaves for the capture file and the caller, once the
// local screen has it.
void CaptureAndSend(const Str255& screen, std::string_view capture) {
    if (DoorInfo.CaptureOn) CaptureWrite(capture);
    if (!DoorInfo.LocalMode) PortSend(screen);
}

// A text that goes out as one piece: the screen's, the capture file's
// copy of it, and the caller's (the same as the screen's).
void PrintOnePiece(const Str255& screen, std::string_view capture) {
    LocalAnsiText(screen);
    CaptureAndSend(screen, capture);
}

// A short text of whole colour codes only, with no "@", ":" or Ctrl-A for
// a colour (a chat's colour prefix, printed before every typed key): both
// passes expand it, and its capture copy, into one piece that depends on
// nothing but the caller's emulation. A text with other characters (the
// prefix with the text after it) is expanded as it comes, and leaves the
// kept prefix alone.
constexpr std::size_t ColourTextMax = 64;

bool IsColourText(std::string_view v) {
    if (v.empty() || v.size() > ColourTextMax || v.size() % ColourCodeLength != 0) return false;
    for (std::size_t i = 0; i < v.size(); i += ColourCodeLength) {
        if (v[i] != '@' || (v[i + 1] != 'X' && v[i + 1] != 'x')) return false;
        if (ExpansionCodes.Has(static_cast<unsigned char>(v[i + 2])) ||
            ExpansionCodes.Has(static_cast<unsigned char>(v[i + 3])))
            return false;
    }
    return true;
}

// The colour text printed last with its expansions, for the emulation it
// was expanded for; another text or another emulation expands again. The
// capture file's copy is made when it is first needed (while capture is
// on): it depends on nothing but the text and the emulation either.
struct ColourTextOutput {
    Str255 text;
    CountedString<3> emulation;
    bool valid = false;
    bool captureMade = false;
    Str255 screen;
    Str255 capture;
};

ColourTextOutput keptColourText;

// Expands colour text for the screen and keeps the result; null when it
// expands (which its length rules out) into more than one piece. Out of
// line: Print's own frame holds no pieces.
[[gnu::noinline]] const ColourTextOutput* KeepColourText(const Str255& text) {
    ColourTextOutput& kept = keptColourText;
    const Pieces screen = ExpandCodes(text, Pass::Screen);
    if (!screen.p[1].empty()) return nullptr;
    kept.valid = false;
    kept.text.Assign(text.view());
    kept.emulation = DoorInfo.Emulation;
    kept.screen.Assign(screen.p[0].view());
    kept.captureMade = false;
    kept.valid = true;
    return &kept;
}

// The kept colour text's capture copy. Its codes are some of the screen's,
// expanded alike, so it is one piece no longer than the screen's.
[[gnu::noinline]] std::string_view KeptColourCapture() {
    ColourTextOutput& kept = keptColourText;
    if (!kept.captureMade) {
        const Pieces capture = ExpandMacros(CaptureFilter(kept.text), Pass::Capture);
        kept.capture.Assign(capture.p[0].view());
        kept.captureMade = true;
    }
    return kept.capture.view();
}

// What the capture file takes of the kept colour text: nothing while
// capture is off.
std::string_view KeptColourCaptureIfOn() { return DoorInfo.CaptureOn ? KeptColourCapture() : std::string_view(); }

// Colour text's output, kept from its last print or made now.
const ColourTextOutput* ColourTextFor(const Str255& text) {
    const ColourTextOutput& kept = keptColourText;
    if (kept.valid && kept.emulation == DoorInfo.Emulation && kept.text == text.view()) return &kept;
    return IsColourText(text.view()) ? KeepColourText(text) : nullptr;
}

// The kept colour text's expansions with plain characters after them, in
// one piece. Out of line, as the test below is not: only a text that is
// printed so has its two texts in a frame.
[[gnu::noinline]] void PrintAfterKeptColourText(std::string_view rest) {
    const ColourTextOutput& kept = keptColourText;
    Str255 screen = kept.screen;
    screen += rest;
    if (!DoorInfo.CaptureOn) {
        PrintOnePiece(screen, {});
        return;
    }
    Str255 capture(KeptColourCapture());
    capture += rest;
    PrintOnePiece(screen, capture.view());
}

// Whether the kept colour text's expansions and rest fit one piece: the
// capture copy is never longer than the screen's.
bool FitsAfterKeptColourText(std::size_t rest) {
    return keptColourText.screen.size() + rest < ExpansionPieceLimit;
}

// A text of the kept colour text and plain characters after it (a chat's
// prefix and the word that replaces a typed one), shorter than the capture
// copy's steps: its expansion for either pass is the kept one and those
// characters, in one piece when they fit. False for any other text.
bool PrintAfterColourText(const Str255& text) {
    const ColourTextOutput& kept = keptColourText;
    const std::string_view v = text.view();
    if (!kept.valid || !(kept.emulation == DoorInfo.Emulation) || v.size() > CaptureFilterSteps) return false;
    if (v.substr(0, kept.text.size()) != kept.text.view()) return false;
    const std::string_view rest = v.substr(kept.text.size());
    if (!ExpandsToItself(rest) || !FitsAfterKeptColourText(rest.size())) return false;
    PrintAfterKeptColourText(rest);
    return true;
}

// A text that takes the expansion (none that expands to itself): the
// screen's pieces and the capture file's made for it.
[[gnu::noinline]] void PrintExpanded(const Str255& text) {
    const Pieces screen = ExpandCodes(text, Pass::Screen);
    ShowLocal(screen);
    if (DoorInfo.CaptureOn) CapturePieces(text, CaptureWrite);
    if (!DoorInfo.LocalMode) SendPieces(screen);
}

// The same for a line: a copy longer than one piece takes one line per
// piece in the capture file.
[[gnu::noinline]] void ShowExpandedLine(const Str255& text) {
    const Pieces screen = ExpandCodes(text, Pass::Screen);
    ShowLocal(screen);
    LocalAnsiLineEnd();
    if (DoorInfo.CaptureOn) CapturePieces(text, CaptureWriteLine);
    if (!DoorInfo.LocalMode) {
        SendPieces(screen);
        PortSendLine(NoText);
    }
}

}  // namespace

// A text that expands to itself goes everywhere as it is, a colour text
// (alone or with plain characters after it) as its kept expansions; the
// others are expanded.
void Print(const Str255& text) {
    if (ExpandsToItself(text.view())) {
        PrintOnePiece(text, PlainCaptureCopy(text));
        return;
    }
    // A colour text, and the kept one with characters after it, begin with
    // the "@" of a colour code; no other text is looked at for them.
    if (text.At(1) == '@') {
        if (const ColourTextOutput* colour = ColourTextFor(text)) {
            PrintOnePiece(colour->screen, KeptColourCaptureIfOn());
            return;
        }
        if (PrintAfterColourText(text)) return;
    }
    PrintExpanded(text);
}

// The text, then the line end: on the local screen a CR through the
// emulation and the console's line end.
void PrintLn(const Str255& text) {
    if (ExpandsToItself(text.view())) {
        LocalAnsiText(text);
        LocalAnsiLineEnd();
        if (DoorInfo.CaptureOn) CaptureWriteLine(PlainCaptureCopy(text));
        if (!DoorInfo.LocalMode) {
            PortSend(text);
            PortSendLine(NoText);
        }
    } else {
        ShowExpandedLine(text);
    }
    ++Session->LinesShown;
    if (Session->LinesShown >= DoorInfo.PageLength && Session->PagePause) {
        Session->LinesShown = 1;
        MorePrompt();
    }
}

void PrintEmptyLine() { PrintLn(NoText); }

namespace {

// Text as it is to the capture file, the local console (through screen)
// and the caller.
void PrintRawThrough(const Str255& text, void (*screen)(std::string_view)) {
    if (DoorInfo.CaptureOn) CaptureWrite(text.view());
    screen(text.view());
    if (!DoorInfo.LocalMode) PortSend(text);
}

}  // namespace

void PrintRaw(const Str255& text) { PrintRawThrough(text, [](std::string_view v) { CrtWrite(v); }); }

void PrintRawLn(const Str255& text) {
    if (DoorInfo.CaptureOn) CaptureWriteLine(text.view());
    CrtWriteLn(text.view());
    ++Session->LinesShown;
    if (!DoorInfo.LocalMode) PortSendLine(text);
}

void PrintLiteral(const Str255& text) {
    LocalAnsiText(text);
    if (DoorInfo.CaptureOn) CaptureWrite(text.view());
    if (!DoorInfo.LocalMode) PortSend(text);
}

// A colour text and the character go out as the kept colour text with the
// character after it, in one piece: the same bytes everywhere as the two
// prints (the character is never expanded either way), for one pass
// through each destination.
void PrintThenLiteral(const Str255& text, unsigned char ch) {
    const char c = static_cast<char>(ch);
    if (text.At(1) == '@' && ColourTextFor(text) && FitsAfterKeptColourText(1)) {
        PrintAfterKeptColourText(std::string_view(&c, 1));
        return;
    }
    // An empty text has nothing to show or send (a capture file that is
    // not open is reported by the character's own write).
    if (!text.empty()) Print(text);
    // Kept for the run (PrintLiteral neither waits nor comes back here), so
    // that no text takes room in the frame of every key.
    static Str255 typed;
    typed.Clear();
    typed += c;
    PrintLiteral(typed);
}

void CursorLeft(int n) { Print(CursorSequence(n, 'D')); }
void CursorRight(int n) { Print(CursorSequence(n, 'C')); }
void CursorTo(int x, int y) {
    Str255 seq(std::string_view(&Esc, 1));
    seq += '[';
    seq += IntToText(static_cast<std::int16_t>(y), 0);
    seq += ';';
    seq += IntToText(static_cast<std::int16_t>(x), 0);
    seq += 'H';
    Print(seq);
}

// Up to 24 rows is one sequence and gives back one counted line; more is
// sent as two sequences and counts nothing.
void CursorUp(int n) {
    if (n <= 0) return;
    if (n <= CursorUpMax) {
        Print(CursorSequence(n, 'A'));
        --Session->LinesShown;
        return;
    }
    Print(CursorSequence(CursorUpStep, 'A'));
    Print(CursorSequence(n - CursorUpStep, 'A'));
}

namespace {

// The same move both ways, made once for each width and kept with its
// blanks until another width is erased (a replacement in the line chat
// erases the word it replaces; the prompts erase 78).
Str255 eraseBack;
Str255 eraseBlanks;
int eraseWidth = -1;

// Out of line: the sequence made takes no room in the frame of every erase.
[[gnu::noinline]] void KeepEraseWidth(std::uint8_t n) {
    eraseBack = CursorSequence(n, 'D');
    eraseBlanks.Assign(RunOf<' '>(n));
    eraseWidth = n;
}

}  // namespace

// The move, the blanks and the move again reach each destination in turn,
// the local screen first: each destination gets them in their order, as
// three prints would give them.
void EraseLeft(std::uint8_t n) {
    if (eraseWidth != n) KeepEraseWidth(n);
    // The move expands to itself: Print would give it everywhere as it
    // is. The local screen carries it out without reading it.
    const auto moveBack = [] {
        if (!LocalAnsiCursorLeft(eraseWidth)) LocalAnsiText(eraseBack);
    };
    moveBack();
    // As PrintRaw: blanks hold none of the console's controls.
    CrtWritePrintable(eraseBlanks.view());
    moveBack();
    if (DoorInfo.CaptureOn) {
        CaptureWrite(eraseBack.view());
        CaptureWrite(eraseBlanks.view());
        CaptureWrite(eraseBack.view());
    }
    if (!DoorInfo.LocalMode) {
        PortSend(eraseBack);
        PortSend(eraseBlanks);
        PortSend(eraseBack);
    }
}

void PausePrompt() {
    Print(GetText(PauseTextNumber) + " ");
    GetKey();
    EraseLeft(PromptEraseWidth);
}

void MorePrompt() {
    Print(GetText(MoreTextNumber) + " ");
    Str255 answer = ReadLineInPlace(MoreAnswerLength);
    answer.Truncate(MoreAnswerLength);
    EraseLeft(PromptEraseWidth);
    const Str255 folded = UpperCase(answer);
    if (folded == "NS") Session->PagePause = false;
    else if (folded == "N") Session->AbortDisplay = true;
}

constexpr ByteSet CodeStart = {'@'};

// The capture copy: @X codes removed, at most 79 steps through the text. A
// code right after another code is copied unexamined; the capture pass of
// the expansion deals with it.
Str255 CaptureFilter(const Str255& text) {
    const std::string_view v = text.view();
    Str255 result;
    std::size_t j = 0;
    for (std::size_t steps = 0; steps < CaptureFilterSteps && j < v.size();) {
        if (v[j] != '@') {
            // Up to the next "@" every step copies one character.
            const std::size_t at = CodeStart.FindFirst(v, j);
            const std::size_t n = std::min(at - j, CaptureFilterSteps - steps);
            result += v.substr(j, n);
            j += n;
            steps += n;
            continue;
        }
        if (j + 1 < v.size() && (v[j + 1] == 'X' || v[j + 1] == 'x')) j += ColourCodeLength;
        if (j < v.size()) result += v[j];
        ++j;
        ++steps;
    }
    return result;
}

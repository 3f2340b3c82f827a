// Expansion of the display language: @-macros, @X colour codes, @CLS@,
// width suffixes and Ctrl-A, into at most three pieces. Print and PrintLn
// expand every text; a door calls ExpandMacros only to look at a result.
#pragma once
#include <cstdint>
#include <string_view>
#include "kit/util/byteset.h"
#include "kit/util/counted.h"

enum class Pass { Screen, Capture };

struct Pieces {
    Str255 p[3];
};

// The working state of one expansion; every call has its own.
struct ExpansionState {
    explicit ExpansionState(Pieces& result) : out(result) {}
    std::uint16_t Pos = 1;
    std::uint8_t Width = 1;
    std::uint8_t Piece = 0;  // 0, 1 or 2
    Str255 LastValue;
    bool AfterMacro = false;
    // Whether the expansion read anything but its text and the caller's
    // emulation, or acted (a macro matched, a Ctrl-A paused).
    bool Acted = false;
    // Whether it held @CLS@, which starts the page's line count again.
    bool Cleared = false;
    Str255 Value;
    Pieces& out;  // the pieces being filled: the call's result
};

// Expands text for the screen (ANSI colours) or the capture file (none);
// macros read the records (@USERNAME@: DoorInfo.UserName). Macros that act
// (@PAUSE@, @HANGUP@, @DELAY@, cursor moves) act now; a pause waits for a
// key and so can end the run.
Pieces ExpandMacros(const Str255& text, Pass pass);
// The same, without first asking whether the text expands to itself (see
// ExpandsToItself below): for the output path, which has asked already.
// Any text gives the same pieces either way.
Pieces ExpandCodes(const Str255& text, Pass pass);

// An addition that would bring a piece to this many characters goes to the
// next piece; the characters the scan acts on: "@", ":" and Ctrl-A.
inline constexpr std::size_t ExpansionPieceLimit = 255;
inline constexpr ByteSet ExpansionCodes = {'@', ':', 1};

// A text that either pass gives back unchanged as its first piece (the
// other two empty): plain characters only (no "@", ":" or Ctrl-A), shorter
// than a piece. Print asks once (inline, for every text) and spares both
// expansions of such a text.
[[gnu::always_inline]] inline bool ExpandsToItself(std::string_view text) {
    return text.size() < ExpansionPieceLimit && ExpansionCodes.FindFirst(text) == text.size();
}

// Expansion of the display language: @-macros, @X colour codes, @CLS@,
// width suffixes and Ctrl-A, into at most three pieces.
#pragma once
#include <cstdint>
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
    Str255 Value;
    Pieces& out;             // the pieces being filled: the call's result
};

Pieces ExpandMacros(const Str255& text, Pass pass);

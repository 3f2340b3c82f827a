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
    std::uint16_t Pos;
    std::uint8_t Width;
    std::uint8_t Piece;      // 0, 1 or 2
    Str255 LastValue;
    bool AfterMacro;
    Str255 Value;
    Pieces out;
};

Pieces ExpandMacros(const Str255& text, Pass pass);

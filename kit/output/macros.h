// The macro table of the display language, used by ExpandMacros.
#pragma once
#include "kit/output/expand.h"
// Tries the macro names at position pos (1-based, just after the "@").
// On a match the macro has acted, st.Value and st.Width are set and st.Pos
// stands after its name and arguments.
bool LookUpMacro(const Str255& text, std::uint16_t pos, Pass pass, ExpansionState& st);

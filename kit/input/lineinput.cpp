// Line input from GetKey with backspace as the only editing key. Typed
// characters are echoed raw, so a typed "@X1F" is shown as typed and never
// acts as a colour code.
#include "kit/input/lineinput.h"

#include <algorithm>

#include "kit/input/keys.h"
#include "kit/output/output.h"

namespace {
constexpr unsigned char Backspace = 8, Enter = 13;

void EchoByte(unsigned char ch) { PrintRaw(Str255(std::string_view(reinterpret_cast<const char*>(&ch), 1))); }

// pos is always the length of the line + 1. A maximum beyond the 255
// characters a line holds is taken as 255, so the two never drift apart.
Str255 EditLine(int maxLen) {
    maxLen = std::min(maxLen, static_cast<int>(Str255::Capacity));
    Str255 line;
    int pos = 1;
    for (;;) {
        unsigned char key = GetKey();
        if (key == Enter) return line;
        if (key == 0) continue;
        if (key == Backspace) {
            --pos;
            if (pos >= 1) {
                EchoByte(Backspace);
                EchoByte(' ');
                EchoByte(Backspace);
                line.Truncate(static_cast<std::size_t>(pos - 1));
            } else {
                pos = 1;
            }
            continue;
        }
        if (pos > maxLen) continue;
        line += static_cast<char>(key);
        EchoByte(key);
        ++pos;
    }
}
}  // namespace

Str255 ReadLine(int maxLen) {
    Str255 line = EditLine(maxLen);
    PrintRawLn(Str255());
    return line;
}

// The cursor stays behind the typed text, so the prompt can erase itself.
Str255 ReadLineInPlace(int maxLen) { return EditLine(maxLen); }

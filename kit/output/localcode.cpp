// Sysop-only texts on the local console: @X codes become console colours
// directly (PC attribute digits, no ANSI), "@CLS@" a local clear. Codes are
// compared exactly as written; no @-macros are known here.
#include "kit/output/localcode.h"

#include "kit/console/ansi.h"
#include "platform/crt/crt.h"

namespace {

constexpr std::size_t ScanLimit = 255;  // at most the first 254 characters
constexpr std::size_t ColourCodeLength = 4;
constexpr std::size_t ClsCodeLength = 5;
constexpr int BackgroundDefault = 7;
constexpr int ForegroundDefault = 3;
constexpr int BlinkColourOffset = 16;  // a console foreground above 15 blinks

// "0".."9" and upper-case "A".."F"; anything else gives the fallback.
int DigitValue(char c, int fallback) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return fallback;
}

bool ClsAt(const Str255& text, std::size_t i) {
    return i + ClsCodeLength - 1 <= text.size() && text.view().substr(i, 4) == "CLS@";
}

}  // namespace

// Characters ahead of the first colour code keep the console's current
// colours. A code cut short by the end of the text reads its missing digits
// as "any other character"; with nothing written after it, it changes no
// colour on the console.
void LocalCodeText(const Str255& text) {
    const std::uint8_t attr = CrtTextAttr();
    int foreground = (attr & 0x0F) + ((attr & 0x80) ? BlinkColourOffset : 0);
    int background = (attr >> 4) & 0x07;
    std::size_t i = 1;
    while (i <= text.size() && i < ScanLimit) {
        const char c = text.At(i);
        if (c != '@') {
            CrtTextColor(foreground);
            CrtTextBackground(background);
            CrtWrite(static_cast<unsigned char>(c));
            ++i;
        } else if (ClsAt(text, i)) {
            ClearLocalScreen();
            i += ClsCodeLength;
        } else if (text.At(i + 1) == 'X') {
            background = DigitValue(text.At(i + 2), BackgroundDefault);
            foreground = DigitValue(text.At(i + 3), ForegroundDefault);
            i += ColourCodeLength;
        } else {
            ++i;  // an "@" that starts no code is not shown
        }
    }
}

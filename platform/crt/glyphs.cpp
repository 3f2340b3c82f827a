/*
 * Maps each code page 437 byte to a printable character through a 256-entry table, built on the
 * first lookup and only read afterwards.
 */
#include "platform/crt/glyphs.h"

#include <array>

#include "platform/dos/cp437.h"

namespace {
// Refuses the C0 and C1 controls, DEL, surrogates and the replacement character U+FFFD; MakeGlyphs
// puts a space in their place.
bool Printable(char32_t u) {
    return u >= 0x20 && !(u >= 0x7F && u <= 0x9F) && u != 0xFFFD && u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF);
}

std::array<char32_t, 256> MakeGlyphs() {
    std::array<char32_t, 256> glyphs{};
    for (int c = 0; c < 256; ++c) {
        char32_t u = Cp437ToUnicode(static_cast<unsigned char>(c));
        glyphs[c] = Printable(u) ? u : U' ';
    }
    // The PC shows both as an empty cell.
    glyphs[0x00] = U' ';
    glyphs[0xFF] = U' ';
    return glyphs;
}
}  // namespace

char32_t CellGlyph(unsigned char c) {
    static const std::array<char32_t, 256> glyphs = MakeGlyphs();
    return glyphs[c];
}

std::string GlyphText(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size() * 3);
    for (char c : cp437) AppendUtf8(out, CellGlyph(static_cast<unsigned char>(c)));
    return out;
}

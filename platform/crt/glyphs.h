// The glyph a PC shows for each code page 437 byte, as a Unicode character
// that is always printable: 0 and FFh show as blanks, the control codes as
// their PC symbols (01h ☺, 03h ♥, 0Eh ♫, 1Bh ←). Every character of the
// screen model reaches the host terminal and the screen dump through this.
#pragma once

#include <string>
#include <string_view>

char32_t CellGlyph(unsigned char c);
// UTF-8 of the glyphs of a CP437 text.
std::string GlyphText(std::string_view cp437);

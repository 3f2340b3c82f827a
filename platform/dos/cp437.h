// Code page 437, the character set of every text inside the program, and its
// mapping to Unicode for the host terminal, UTF-8 callers and the record tool.
// Control codes map to their PC glyphs (01h ☺, 02h ☻, 03h ♥ ... 7Fh ⌂);
// 00h maps to U+0000, and a view that draws it shows a blank.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

char32_t Cp437ToUnicode(unsigned char c);
// The CP437 byte of a Unicode character, or -1 when it has none. Both the
// glyph forms and the plain control codes (U+0000..U+001F) map back.
int UnicodeToCp437(char32_t u);
std::string Cp437ToUtf8(std::string_view cp437);
// Characters without a CP437 form become "?".
std::string Utf8ToCp437(std::string_view utf8);
void AppendUtf8(std::string& out, char32_t u);

// Incremental UTF-8 decoder for byte streams split at any point.
struct Utf8Decoder {
    char32_t cp = 0;
    int need = 0;
    char32_t min = 0;  // smallest value of the sequence's length (no overlong forms)
    // Feeds one byte; returns true and sets out when a character is complete.
    // A malformed sequence yields U+FFFD; an ASCII byte that cuts a sequence
    // short is delivered itself.
    bool Feed(unsigned char b, char32_t& out);
};

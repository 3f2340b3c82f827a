// Text, number, date and time helpers with the system's exact formats. None
// reads or writes the global records, and none can end the run.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include "kit/util/counted.h"
// n copies of the character C (n at most a counted string's 255), from one
// constant run: a pad, a line of blanks or of marks goes into a text at
// once, and nothing is made for it.
template <char C>
inline constexpr std::array<char, Str255::Capacity> RunOfChar = [] {
    std::array<char, Str255::Capacity> run{};
    run.fill(C);
    return run;
}();
template <char C>
std::string_view RunOf(std::size_t n) {
    return std::string_view(RunOfChar<C>.data(), n);
}
// The text with a..z folded to A..Z (other bytes unchanged).
Str255 UpperCase(const Str255& text);
// One character folded so, by a table: the scanners fold the characters
// they look at without a test of their own.
struct UpperCaseTable {
    char of[256] = {};
    constexpr UpperCaseTable() {
        for (int c = 0; c < 256; ++c) of[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
};
inline constexpr UpperCaseTable UpperCaseOf;
inline char UpperChar(char c) { return UpperCaseOf.of[static_cast<unsigned char>(c)]; }
// Whether text, folded to upper case as UpperCase does, equals upper; no
// copy of either is made.
bool EqualsUpperCase(std::string_view text, std::string_view upper);
// The 16-bit number of a text (leading spaces, a sign, "$" for hex); 0 when
// it is not a whole number; a larger value keeps its low 16 bits.
std::int16_t TextToInt(const Str255& text);
std::int16_t TextToInt(std::string_view text);
// The 32-bit value of the same syntax; false when the text is not a number.
bool TextToLong(const Str255& text, std::int32_t& value);
bool TextToLong(std::string_view text, std::int32_t& value);
// Plain decimal, padded with spaces before it to width (0: no padding).
Str255 IntToText(std::int16_t value, int width);
Str255 LongToText(std::int32_t value, int width);
// Two digits with a leading zero below 10 ("07").
Str255 TwoDigits(std::uint16_t value);
// A real as a whole number (halves away from zero), padded to width.
Str255 RealToText(double value, int width);
// The text cut to width, and padded with spaces to width when pad is set.
Str255 FitText(const Str255& text, int width, bool pad);
// Word n (1-based) of a text split at spaces; empty past the last word.
Str255 NthWord(const Str255& text, int n);
// The same word as a view into text, for readers that only compare it.
std::string_view NthWordView(std::string_view text, int n);
// The path without one trailing backslash.
Str255 StripBackslash(const Str255& path);
// Whether a normal file matches the DOS name (wildcards allowed).
bool FileExists(const Str255& name);
// The clock's time of day as hh:mm:ss, as hh:mm; the date as mm-dd-yy.
Str255 TimeText();
Str255 ShortTimeText();
Str255 DateText();
// Seconds from start to now (two hh:mm:ss texts), counted forward in whole
// minutes across midnight; INT32_MAX for a text that is no time of day.
std::int32_t ElapsedSeconds(const Str255& start, const Str255& now);
std::int32_t ElapsedSeconds(std::string_view start, std::string_view now);

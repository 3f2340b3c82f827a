// Text, number, date and time helpers with the system's exact formats.
#pragma once
#include <cstdint>
#include <string_view>
#include "kit/util/counted.h"
Str255 UpperCase(const Str255& text);
// Whether text, folded to upper case as UpperCase does, equals upper; no
// copy of either is made.
bool EqualsUpperCase(std::string_view text, std::string_view upper);
std::int16_t TextToInt(const Str255& text);
// The 32-bit value of the same syntax; false when the text is not a number.
bool TextToLong(const Str255& text, std::int32_t& value);
Str255 IntToText(std::int16_t value, int width);
Str255 LongToText(std::int32_t value, int width);
Str255 TwoDigits(std::uint16_t value);
Str255 RealToText(double value, int width);
Str255 FitText(const Str255& text, int width, bool pad);
Str255 NthWord(const Str255& text, int n);
Str255 StripBackslash(const Str255& path);
bool FileExists(const Str255& name);
Str255 TimeText();
Str255 ShortTimeText();
Str255 DateText();
std::int32_t ElapsedSeconds(const Str255& start, const Str255& now);

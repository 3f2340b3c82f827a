// Text, number, date and time helpers: the exact formats every part of the
// kit and the door prints numbers, times and dates in.
#include "kit/util/text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "kit/util/words.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::int32_t NoElapsedTime = std::numeric_limits<std::int32_t>::max();
constexpr int MinutesPerDay = 24 * 60;
constexpr std::size_t ClockTextLength = 8;  // hh:mm:ss

int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

Str255 PadLeft(std::string_view digits, int width) {
    Str255 r;
    for (int i = static_cast<int>(digits.size()); i < width && i < 255; ++i) r += ' ';
    r += digits;
    return r;
}

}  // namespace

Str255 UpperCase(const Str255& text) {
    Str255 r = text;
    for (std::size_t i = 0; i < r.size(); ++i)
        if (r.ch[i] >= 'a' && r.ch[i] <= 'z') r.ch[i] = static_cast<char>(r.ch[i] - 'a' + 'A');
    return r;
}

namespace {

// The bytes "a" to "z" of a word (high bit clear, the low seven bits from
// 61h to 7Ah) lose 20h at once; every other byte stays.
std::uint64_t FoldedWord(std::uint64_t t) {
    const std::uint64_t low7 = t & ~HighBits;
    const std::uint64_t atLeastA = low7 + EachByte * (0x80 - 'a');
    const std::uint64_t beyondZ = low7 + EachByte * (0x80 - 'z' - 1);
    const std::uint64_t lower = atLeastA & ~beyondZ & ~t & HighBits;
    return t - (lower >> 2);
}

// Every byte of a text shorter than eight in one word, each at a place of
// its own for the text's length: four to seven as two words of four that
// overlap, one to three as the first, the middle and the last.
std::uint64_t ShortWord(const char* p, std::size_t n) {
    if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, p, sizeof head);
        std::memcpy(&tail, p + n - 4, sizeof tail);
        return head | std::uint64_t(tail) << 32;
    }
    if (n == 0) return 0;
    return static_cast<unsigned char>(p[0]) | unsigned(static_cast<unsigned char>(p[n / 2])) << 8 |
           unsigned(static_cast<unsigned char>(p[n - 1])) << 16;
}

}  // namespace

// A word at a time: eight characters, the last word of a longer text
// overlapping the one before it, a shorter text in one word.
bool EqualsUpperCase(std::string_view text, std::string_view upper) {
    const std::size_t n = text.size();
    if (n != upper.size()) return false;
    const char* t = text.data();
    const char* u = upper.data();
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (FoldedWord(LoadWord(t + i)) != LoadWord(u + i)) return false;
        return FoldedWord(LoadWord(t + n - 8)) == LoadWord(u + n - 8);
    }
    return FoldedWord(ShortWord(t, n)) == ShortWord(u, n);
}

bool TextToLong(const Str255& text, std::int32_t& value) { return TextToLong(text.view(), value); }

bool TextToLong(std::string_view s, std::int32_t& value) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    bool hex = i < s.size() && s[i] == '$';
    if (hex) ++i;
    if (i == s.size()) return false;
    const std::int64_t limit = negative ? -std::int64_t(std::numeric_limits<std::int32_t>::min())
                                        : std::int64_t(std::numeric_limits<std::int32_t>::max());
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        int d = DigitValue(s[i], hex);
        if (d < 0) return false;
        v = v * (hex ? 16 : 10) + d;
        if (v > limit) return false;
    }
    value = static_cast<std::int32_t>(negative ? -v : v);
    return true;
}

std::int16_t TextToInt(const Str255& text) { return TextToInt(text.view()); }

std::int16_t TextToInt(std::string_view text) {
    std::int32_t v;
    if (!TextToLong(text, v)) return 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFF));
}

Str255 IntToText(std::int16_t value, int width) { return LongToText(value, width); }

Str255 LongToText(std::int32_t value, int width) {
    char buf[16];
    const char* end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    return PadLeft(std::string_view(buf, static_cast<std::size_t>(end - buf)), width);
}

namespace {
// Two digits for a value below 100, else its plain decimal, put at the end
// of to without a text of their own.
void AppendTwoDigits(Str255& to, std::uint16_t value) {
    if (value >= 100) {
        to += LongToText(value, 0);
        return;
    }
    to += static_cast<char>('0' + value / 10);
    to += static_cast<char>('0' + value % 10);
}
}  // namespace

// The clock's texts are made of these on every pass of the key wait.
Str255 TwoDigits(std::uint16_t value) {
    Str255 text;
    AppendTwoDigits(text, value);
    return text;
}

// Halves are rounded away from zero (2.5 gives 3, -2.5 gives -3), as the
// DOS run-time's Round and its whole-number real output do.
Str255 RealToText(double value, int width) {
    char buf[400];
    double whole = std::round(value) + 0.0;  // + 0.0 turns -0 into 0
    int n = std::snprintf(buf, sizeof buf, "%.0f", whole);
    if (n < 0) n = 0;
    return PadLeft(std::string_view(buf, std::min<std::size_t>(static_cast<std::size_t>(n), 255)), width);
}

Str255 FitText(const Str255& text, int width, bool pad) {
    if (width < 0) width = 0;
    Str255 r = text;
    r.Truncate(static_cast<std::size_t>(width));
    if (pad)
        while (static_cast<int>(r.size()) < width && r.size() < 255) r += ' ';
    return r;
}

std::string_view NthWordView(std::string_view s, int n) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    for (int k = 1; k < n; ++k) {
        while (i < s.size() && s[i] != ' ') ++i;
        while (i < s.size() && s[i] == ' ') ++i;
    }
    if (i >= s.size()) return {};
    std::size_t end = s.find(' ', i);
    return s.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
}

Str255 NthWord(const Str255& text, int n) { return Str255(NthWordView(text.view(), n)); }

Str255 StripBackslash(const Str255& path) {
    Str255 r = path;
    if (!r.empty() && r[r.size() - 1] == '\\') r.Truncate(r.size() - 1);
    return r;
}

bool FileExists(const Str255& name) { return DosFindFirst(name.view()); }

// "hh:mm:ss" cut to its first n characters, written in place (the rest of
// the string is not cleared): the key wait asks for the time several times
// on every pass. The clock's fields are always below 100.
namespace {
Str255 ClockText(std::size_t n) {
    const DosDateTime t = DosNow();
    const char text[8] = {char('0' + t.hour / 10),   char('0' + t.hour % 10),   ':',
                          char('0' + t.minute / 10), char('0' + t.minute % 10), ':',
                          char('0' + t.second / 10), char('0' + t.second % 10)};
    Str255 r;
    r.Assign(std::string_view(text, n));
    return r;
}
}  // namespace

Str255 TimeText() { return ClockText(8); }

Str255 ShortTimeText() { return ClockText(5); }

Str255 DateText() {
    DosDateTime t = DosNow();
    int year = t.year < 2000 ? t.year - 1900 : t.year - 2000;
    return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + TwoDigits(static_cast<std::uint16_t>(year));
}

// Steps minute by minute from start's hh:mm (with now's seconds) until the
// text equals now. A pair of real times of day meets within one day of
// steps; a text no clock shows ("25:00:00", letters) never would, so the
// count stops there with the same answer as a text of the wrong length.
namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Minute of the day of a well-formed "hh:mm" start, or -1.
int ClockMinute(std::string_view t) {
    if (!Digit(t[0]) || !Digit(t[1]) || !Digit(t[3]) || !Digit(t[4])) return -1;
    int h = (t[0] - '0') * 10 + (t[1] - '0');
    int m = (t[3] - '0') * 10 + (t[4] - '0');
    if (h > 23 || m > 59) return -1;
    return h * 60 + m;
}

}  // namespace

std::int32_t ElapsedSeconds(const Str255& start, const Str255& now) { return ElapsedSeconds(start.view(), now.view()); }

std::int32_t ElapsedSeconds(std::string_view s, std::string_view n) {
    if (s.size() != ClockTextLength || n.size() != ClockTextLength) return NoElapsedTime;
    // Two well-formed times with the same separators: the minute steps below
    // walk the clock from one to the other, so their count is the forward
    // distance, worked out at once (this runs on every pass of the key wait).
    int from = ClockMinute(s), to = ClockMinute(n);
    if (from >= 0 && to >= 0 && s[2] == n[2] && s[5] == n[5]) return ((to - from + MinutesPerDay) % MinutesPerDay) * 60;
    // The walk's cursor starts as start's hh:mm with now's seconds: now
    // itself when the two agree up to the seconds.
    if (s.substr(0, 6) == n.substr(0, 6)) return 0;
    // After a step the cursor holds two digits for the hour and a minute
    // from 00 to 59 (or is longer than now): a now without them is never met.
    if (!Digit(n[0]) || !Digit(n[1]) || !Digit(n[3]) || !Digit(n[4]) || n[3] > '5') return NoElapsedTime;
    // A step reads the cursor's hour and minute only, so the first one reads
    // them from start, and the cursor is built (in place) only for a second.
    std::string_view at = s;
    Str255 cursor;
    std::int32_t count = 0;
    while (true) {
        if (count == MinutesPerDay) return NoElapsedTime;
        int h = TextToInt(at.substr(0, 2));
        int m = TextToInt(at.substr(3, 2)) + 1;
        ++count;
        if (h == 23 && m > 59) {
            h = 0;
            m = 0;
        } else if (m > 59) {
            m = 0;
            ++h;
        }
        // From a time of day with now's separators on, the steps are the
        // clock's own minutes and never leave the day: the rest of the walk
        // is the forward distance to now, and a now no clock shows is never
        // met.
        if (h >= 0 && h <= 23 && m >= 0) {
            if (to < 0) return NoElapsedTime;
            const std::int32_t total = count + (to - (h * 60 + m) + MinutesPerDay) % MinutesPerDay;
            return total <= MinutesPerDay ? total * 60 : NoElapsedTime;
        }
        cursor.Clear();
        AppendTwoDigits(cursor, static_cast<std::uint16_t>(h));
        cursor += n.substr(2, 1);
        AppendTwoDigits(cursor, static_cast<std::uint16_t>(m));
        cursor += n.substr(5, 3);
        if (cursor == n) return count * 60;
        at = cursor.view();
    }
}

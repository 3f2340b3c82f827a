#include "kit/events/eventline.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "kit/util/text.h"

namespace {
constexpr std::uint8_t ClassRun = 0x10, ClassDoor = 0x20;
constexpr std::size_t TimeLength = 5;

struct EventKeyword {
    const char* name;
    std::uint8_t code;
    std::uint8_t classSet, classClear;
    bool takesArg;
};

constexpr EventKeyword Keywords[] = {
    {"RESET", 0x01, ClassRun, ClassDoor, false},
    {"RUNDOOR", 0x03, ClassDoor, ClassRun, true},
    {"CDPLAY", 0x04, 0, 0, true},
    {"CDSTOP", 0x05, 0, 0, false},
    {"TYPE", 0x06, ClassDoor, ClassRun, true},
    {"RUN", 0x07, ClassRun, ClassDoor, true},
    {"BEEP", 0x08, 0, 0, true},
    {"LOGOFF", 0x09, ClassDoor, ClassRun, false},
    {"ONHOOK", 0x40, 0, 0, false},
    {"OFFHOOK", 0x80, 0, 0, false},
};

// The lengths of the shortest and the longest keyword: a word of any other
// length is none, whatever its letters (most words of a line are not).
constexpr std::size_t KeywordLength(bool longest) {
    std::size_t n = longest ? 0 : SIZE_MAX;
    for (const EventKeyword& k : Keywords) {
        const std::size_t len = std::char_traits<char>::length(k.name);
        n = longest ? std::max(n, len) : std::min(n, len);
    }
    return n;
}
constexpr std::size_t ShortestKeyword = KeywordLength(false), LongestKeyword = KeywordLength(true);

const EventKeyword* FindKeyword(std::string_view word) {
    if (word.size() < ShortestKeyword || word.size() > LongestKeyword) return nullptr;
    for (const EventKeyword& k : Keywords)
        if (EqualsUpperCase(word, k.name)) return &k;
    return nullptr;
}
}  // namespace

bool IsEventComment(const Str255& line) { return line.At(1) == ';'; }

namespace {
// The line's first word (the same as NthWord(line, 1)), as a view.
std::string_view FirstWord(const Str255& line) {
    const std::string_view s = line.view();
    const std::size_t start = s.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    return s.substr(start, s.find(' ', start) - start);
}

// A first word that is a time of day gives, with ":59", the clock's eight
// characters; any other length is no time, as ElapsedSeconds would answer.
static_assert(NoEventDistance == std::numeric_limits<std::int32_t>::max());

std::int32_t DistanceOf(std::string_view time, const Str255& now) {
    if (time.size() != TimeLength) return NoEventDistance;
    char end[TimeLength + 3];
    std::memcpy(end, time.data(), TimeLength);
    std::memcpy(end + TimeLength, ":59", 3);
    return ElapsedSeconds(now.view(), std::string_view(end, sizeof end));
}
}  // namespace

std::int32_t EventDistance(const Str255& line, const Str255& now) { return DistanceOf(FirstWord(line), now); }

bool EventLineQualifies(const Str255& line, const Str255& now, const Str255& lastEventTime, std::int32_t best,
                        std::int32_t& distance) {
    if (IsEventComment(line)) return false;
    const std::string_view word = FirstWord(line);
    distance = DistanceOf(word, now);
    const std::string_view time = word.substr(0, TimeLength);
    return distance <= best && time != lastEventTime.view() && time != now.view().substr(0, TimeLength);
}

// The words of the line (runs of characters other than spaces) in one pass:
// the first is the time, the third the parameter of whichever keyword
// takes one.
EventLine ParseEventLine(const Str255& line) {
    EventLine ev;
    const std::string_view s = line.view();
    std::string_view third;
    std::uint8_t classBits = 0;
    std::size_t i = 0;
    for (int n = 1;; ++n) {
        while (i < s.size() && s[i] == ' ') ++i;
        if (i >= s.size()) break;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ') ++i;
        const std::string_view word = s.substr(start, i - start);
        if (n == 1) {
            ev.time.Assign(word);
            continue;
        }
        ev.hasSecondWord = true;
        if (n == 3) third = word;
        const EventKeyword* k = FindKeyword(word);
        if (!k) continue;
        classBits = static_cast<std::uint8_t>((classBits | k->classSet) & ~k->classClear);
        ev.type = static_cast<std::uint8_t>(classBits | k->code);
        ev.hasKeyword = true;
        if (k->takesArg) ev.hasArg = true;
    }
    if (ev.hasArg) ev.arg = third;
    return ev;
}

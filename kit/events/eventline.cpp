#include "kit/events/eventline.h"

#include <cstdint>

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

const EventKeyword* FindKeyword(const Str255& word) {
    Str255 upper = UpperCase(word);
    for (const EventKeyword& k : Keywords)
        if (upper == k.name) return &k;
    return nullptr;
}
}  // namespace

bool IsEventComment(const Str255& line) { return line.At(1) == ';'; }

std::int32_t EventDistance(const Str255& line, const Str255& now) {
    return ElapsedSeconds(now, NthWord(line, 1) + ":59");
}

bool EventLineQualifies(const Str255& line, const Str255& now, const Str255& lastEventTime, std::int32_t best,
                        std::int32_t& distance) {
    if (IsEventComment(line)) return false;
    distance = EventDistance(line, now);
    Str255 time = NthWord(line, 1);
    time.Truncate(TimeLength);
    Str255 shortNow = now;
    shortNow.Truncate(TimeLength);
    return distance <= best && !(time == lastEventTime) && !(time == shortNow);
}

EventLine ParseEventLine(const Str255& line) {
    EventLine ev;
    ev.time = NthWord(line, 1);
    ev.hasSecondWord = !NthWord(line, 2).empty();
    std::uint8_t classBits = 0;
    for (int n = 2;; ++n) {
        Str255 word = NthWord(line, n);
        if (word.empty()) break;
        const EventKeyword* k = FindKeyword(word);
        if (!k) continue;
        classBits = static_cast<std::uint8_t>((classBits | k->classSet) & ~k->classClear);
        ev.type = static_cast<std::uint8_t>(classBits | k->code);
        ev.hasKeyword = true;
        if (k->takesArg) {
            ev.hasArg = true;
            ev.arg = NthWord(line, 3);
        }
    }
    return ev;
}

// One line of the events file, read without touching any state: its time,
// its event type and parameter, and how far ahead of now its time lies.
#pragma once
#include <cstdint>
#include <string_view>

#include "kit/util/counted.h"

constexpr std::size_t EventLineMax = 255;  // longer lines are cut
constexpr std::int32_t NoEventDistance = 2147483647;

struct EventLine {
    Str255 time;  // the first word
    bool hasSecondWord = false;
    bool hasKeyword = false;
    std::uint8_t type = 0;  // valid when hasKeyword
    bool hasArg = false;    // a keyword with a parameter was found
    CountedString<30> arg;  // the third word, cut to 30 characters
};

// A line that starts with ";" is a comment and never chosen.
bool IsEventComment(const Str255& line);
// Seconds from now (hh:mm:ss) forward to the end of the line's minute,
// counted in whole minutes across midnight; NoEventDistance for a first
// word that is no time.
std::int32_t EventDistance(const Str255& line, const Str255& now);
// Whether the line may become the next event at now: not a comment, not the
// last event's time, not the current minute, and no farther than best.
bool EventLineQualifies(const Str255& line, const Str255& now, const Str255& lastEventTime, std::int32_t best,
                        std::int32_t& distance);
// The words of a line. Keywords (any case) are examined in order; each sets
// the type anew from the class bits carried over from the keywords before
// it and its own code, so the last keyword of a line decides.
EventLine ParseEventLine(const Str255& line);

// The events file SystemDir\EVENTS.<node>: choosing the next event, and
// carrying out the part of an event that concerns a door.
#include "kit/events/events.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "kit/comm/port.h"
#include "kit/console/statusline.h"
#include "kit/events/eventline.h"
#include "kit/output/display.h"
#include "kit/session/config.h"
#include "kit/session/globals.h"
#include "kit/util/text.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"

namespace {
constexpr std::uint8_t BorderRed = 4, BorderBlack = 0;
constexpr std::uint8_t OffHookBit = 0x80, OnHookBit = 0x40;
constexpr int BeepPauseMs = 50, BeepMs = 100, BeepHz = 1000;

Str255 EventsFileName() { return Str255(Config.SystemDir.view()) + "\\EVENTS." + IntToText(DoorInfo.NodeNumber, 0); }

// Calls line(n, text) for each line of the file in order from line first
// on, n counting every line from 1, until it returns false; the lines
// before first are only passed over. A line is cut to 255 characters and
// the rest of it skipped. Opening and reading are checked.
template <typename F>
void ForEachLine(const Str255& name, int first, F line) {
    DosFile f;
    CheckIo(DosOpenRead(f, name.view()), {}, name.view());
    std::string text;
    Str255 current;  // one text for every line: only its length is read
    for (int n = 1; !DosEof(f); ++n) {
        const bool wanted = n >= first;
        CheckIo(DosReadLine(f, text, wanted ? EventLineMax : 0), {}, name.view());
        if (!wanted) continue;
        current.Assign(text);
        if (!line(n, current)) break;
    }
    DosClose(f);
}

// The line that is due soonest; of lines with the same distance the later
// one. 0 when no line qualifies.
int FindNextEventLine(const Str255& name, const Str255& now) {
    std::int32_t best = NoEventDistance;
    int chosen = 0;
    Str255 last(Session->LastEventTime.view());
    ForEachLine(name, 1, [&](int n, const Str255& line) {
        std::int32_t distance;
        if (EventLineQualifies(line, now, last, best, distance)) {
            best = distance;
            chosen = n;
        }
        return true;
    });
    return chosen;
}

// A line with a time but no keyword moves the time of the event before it,
// which keeps its type and parameter.
void TakeEventLine(const EventLine& ev) {
    if (!ev.hasSecondWord) return;
    Session->NextEventTime = ev.time;
    if (ev.hasKeyword) Session->NextEventType = ev.type;
    if (ev.hasArg) Session->NextEventArg = ev.arg;
}

void Beep(int count) {
    for (int i = 0; i < count; ++i) {
        DosDelay(BeepPauseMs);
        CrtSound(BeepHz);
        DosDelay(BeepMs);
        CrtNoSound();
    }
}

void ShowEventFile() { ShowDisplayFile(LanguageFile(Session->NextEventArg.view())); }

// The action code (low bits) with the class bits: a LOGOFF ends the
// session, a BEEP beeps, a TYPE shows its file; RUN, CDPLAY and CDSTOP
// leave the border red, and everything else sets it back to black.
void CarryOutAction(std::uint8_t type) {
    if ((type & 0x09) == 0x09) Session->ForcedLogoffDue = true;
    else if (type & 0x08) Beep(TextToInt(Str255(Session->NextEventArg.view())));
    else if ((type & 0x06) == 0x06 && (type & 0x20) && !(type & 0x10)) ShowEventFile();
    else if ((type & 0x05) == 0x05 || (type & 0x04)) return;
    else SetBorderColour(BorderBlack);
}
}  // namespace

// Reads the events file twice: once to find the line due next, then up to
// that line to take it.
void ChooseNextEvent() {
    Str255 name = EventsFileName();
    if (!FileExists(name)) return;
    Str255 now = TimeText();
    int chosen = FindNextEventLine(name, now);
    if (chosen == 0) return;
    ForEachLine(name, chosen, [](int, const Str255& line) {
        TakeEventLine(ParseEventLine(line));
        return false;
    });
}

void RunEvent() {
    SetBorderColour(BorderRed);
    // The last event takes over time, type and parameter in one copy of
    // the 38 bytes that hold them.
    auto* bytes = reinterpret_cast<unsigned char*>(Session);
    std::memcpy(bytes + offsetof(SessionRecord, LastEventTime), bytes + offsetof(SessionRecord, NextEventTime),
                EventFieldsSize);
    std::uint8_t type = Session->NextEventType;
    if (type & OffHookBit) PortSend(Str255(Config.ModemOffHookText.view()) + "\r");
    if (type & OnHookBit) PortHangUp();
    CarryOutAction(type);
}

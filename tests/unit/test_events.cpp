// Timed events: choosing the next event from the events file, the event
// actions, and the watchdog firing an event at its minute.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/events/eventline.h"
#include "kit/events/events.h"
#include "kit/input/watchdog.h"
#include "kit/output/capture.h"
#include "kit/session/globals.h"
#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "platform/dos/dos.h"
#include "tests/unit/input_session.h"

namespace {

// Checks timed events from a line of text through to their effect. ParseEventLine is tested alone
// on single lines, and ChooseNextEvent on whole files, leaving its choice in the NextEvent fields
// of Session. RunEvent acts on those fields and leaves them in the LastEvent fields, which in turn
// keep the same event from being picked or fired again. Watchdog is driven at the event's minute
// to show both halves together: the event runs, then the following one is chosen. Tests on the
// session call Start first, since it sets the clock and the Session state the rest relies on.
std::string Lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

class Events : public InputSession {
protected:
    std::string EventsFile() const { return tree.system + "/EVENTS.1"; }
    // Plants a pending event straight into Session, past the events file, so that running an event
    // can be tested apart from choosing one. Call it after Start, as Start puts the next event
    // back to its start value.
    void SetNext(const char* time, std::uint8_t type, const char* arg) {
        Session->NextEventTime = time;
        Session->NextEventType = type;
        Session->NextEventArg = arg;
    }
};

// The nearest time counts forward from now and wraps at midnight: at 23:50, 23:30 is 1420 minutes
// ahead and 00:10 only 20, so 00:10 wins. The order of lines matters only for equal times, where
// the later one wins. A line with a time and nothing after it does not count as an event.
TEST_F(Events, ChoosingTheNextEvent) {
    const std::string longParameter(40, 'P');
    struct Case {
        const char* name;
        DosDateTime now;
        std::string file;
        // When nothing qualifies, the expected event is 00:00 with type 0x01. A line for midnight
        // gives the same time, so only the type tells a chosen 00:00 from no event at all.
        const char* time;  // expected next event
        int type;
        std::string arg;
        // The default equals no time a file can hold, so it rules out no line. The case that sets
        // 22:00 here loses its nearest event and gets 23:30.
        const char* last = "xx:xx";
    } cases[] = {
        {"nearest first", At(21, 0, 0), Lines({"22:00 BEEP 3", "23:30 TYPE NEWS"}), "22:00", 0x08, "3"},
        {"across midnight", At(23, 50, 0), Lines({"23:30 RESET", "00:10 RESET"}), "00:10", 0x11, ""},
        {"same time: the later line", At(21, 0, 0), Lines({"22:00 BEEP 1", "22:00 TYPE NEWS"}), "22:00", 0x26, "NEWS"},
        {"comment never chosen", At(21, 0, 0), Lines({";22:00 LOGOFF", "23:00 RESET"}), "23:00", 0x11, ""},
        {"only a comment", At(21, 0, 0), Lines({";22:00 LOGOFF"}), "00:00", 0x01, ""},
        {"current minute never chosen", At(21, 0, 30), Lines({"21:00 LOGOFF"}), "00:00", 0x01, ""},
        {"the minute after is a day away", At(23, 59, 30), Lines({"23:59 RESET", "00:00 BEEP 1"}), "00:00", 0x08, "1"},
        {"last event never chosen", At(21, 0, 0), Lines({"22:00 BEEP 3", "23:30 TYPE NEWS"}), "23:30", 0x26, "NEWS",
         "22:00"},
        {"lower case", At(0, 30, 0), Lines({"01:00 beep 2"}), "01:00", 0x08, "2"},
        {"extra words", At(1, 0, 0), Lines({"02:00 RUN NIGHTLY MAINT"}), "02:00", 0x17, "NIGHTLY"},
        {"words apart by several spaces", At(1, 0, 0), Lines({"02:00   CDPLAY    7"}), "02:00", 0x04, "7"},
        {"parameter no number", At(21, 0, 0), Lines({"22:00 BEEP abc"}), "22:00", 0x08, "abc"},
        {"parameter cut to 30", At(21, 0, 0), Lines({"22:00 TYPE " + longParameter}), "22:00", 0x26,
         longParameter.substr(0, 30)},
        {"time only", At(21, 0, 0), Lines({"22:00"}), "00:00", 0x01, ""},
        {"no valid time before a valid line", At(21, 0, 0), Lines({"25:00 BEEP", "22:00 RESET"}), "22:00", 0x11, ""},
        {"no valid time after a valid line", At(21, 0, 0), Lines({"22:00 RESET", "25:00 BEEP"}), "22:00", 0x11, ""},
        {"lines end in line feeds", At(21, 0, 0), "23:00 RESET\n22:00 BEEP 4\n", "22:00", 0x08, "4"},
        {"last line without line end", At(21, 0, 0), "23:00 RESET\r\n22:00 LOGOFF", "22:00", 0x29, ""},
        {"empty file", At(21, 0, 0), "", "00:00", 0x01, ""},
    };
    for (const Case& c : cases) {
        // A new start for each case is needed because ChooseNextEvent keeps an old parameter when
        // the chosen line has none: without it the RESET of the second case would still carry the
        // "3" of the first.
        Start(c.now);
        Session->LastEventTime = c.last;
        tree.WriteFile(EventsFile(), c.file);
        ChooseNextEvent();
        EXPECT_EQ(Session->NextEventTime.str(), c.time) << c.name;
        EXPECT_EQ(Session->NextEventType, c.type) << c.name;
        EXPECT_EQ(Session->NextEventArg.str(), c.arg) << c.name;
    }
}

// A missing file differs from an empty one: the empty file sets the next event back to 00:00 and
// type 0x01, while here the pending event stays as it was.
TEST_F(Events, MissingFileChangesNothing) {
    Start(At(21, 0, 0));
    SetNext("22:00", 0x08, "3");
    ChooseNextEvent();
    EXPECT_EQ(Session->NextEventTime.str(), "22:00");
    EXPECT_EQ(Session->NextEventType, 0x08);
    EXPECT_EQ(Session->NextEventArg.str(), "3");
}

// A line with a time and no keyword moves the event before it to that
// time; a keyword without parameter keeps the parameter before it.
TEST_F(Events, EarlierTypeAndParameterCarryOver) {
    Start(At(21, 0, 0));
    SetNext("21:00", 0x26, "NEWS");
    // HELLO is no keyword, but as a second word it makes the line count, so the time moves to
    // 22:00 while type and parameter stay. A bare "22:00" would not be chosen.
    tree.WriteFile(EventsFile(), Lines({"22:00 HELLO"}));
    ChooseNextEvent();
    EXPECT_EQ(Session->NextEventTime.str(), "22:00");
    EXPECT_EQ(Session->NextEventType, 0x26);
    EXPECT_EQ(Session->NextEventArg.str(), "NEWS");

    // No new start here: the NEWS still in Session is what LOGOFF, having no parameter of its own,
    // must leave in place.
    tree.WriteFile(EventsFile(), Lines({"23:00 LOGOFF"}));
    ChooseNextEvent();
    EXPECT_EQ(Session->NextEventType, 0x29);
    EXPECT_EQ(Session->NextEventArg.str(), "NEWS");
}

// Only the start of a long line is looked at. In the second case LOGOFF begins after 305
// characters, so the line has a time but no event; in the others a bad line must not spoil the
// valid one after it. The binary case gives its length of 8 because the text begins with a zero
// byte.
TEST_F(Events, HugeAndBinaryLinesAreCutNotFatal) {
    struct Case {
        const char* name;
        std::string file;
        const char* time;
        int type;
    } cases[] = {
        {"a line of 100000 characters", std::string(100000, 'A') + "\r\n22:00 BEEP 3\r\n", "22:00", 0x08},
        {"keyword beyond 255 characters", "22:00" + std::string(300, ' ') + "LOGOFF\r\n", "00:00", 0x01},
        {"binary bytes", std::string("\0\xFF\x80\x01 \r\r\n", 8) + "22:00 RESET\r\n" + std::string(5000, '\0'), "22:00",
         0x11},
        {"one line without any line end", std::string(300000, 'x'), "00:00", 0x01},
    };
    for (const Case& c : cases) {
        Start(At(21, 0, 0));
        tree.WriteFile(EventsFile(), c.file);
        ChooseNextEvent();
        EXPECT_EQ(Session->NextEventTime.str(), c.time) << c.name;
        EXPECT_EQ(Session->NextEventType, c.type) << c.name;
    }
}

// The parameter is the third word, whatever it says: in "RESET BEEP" the word BEEP is both
// parameter and keyword. There RESET (0x11) leaves 0x10 and BEEP adds 0x08, giving 0x18.
TEST(EventLine, KeywordsAndTheirTypes) {
    struct Case {
        const char* line;
        bool hasKeyword;
        int type;
        bool hasArg;
        const char* arg;
    } cases[] = {
        {"01:00 RESET", true, 0x11, false, ""},
        {"01:00 RUNDOOR DOOR.BAT", true, 0x23, true, "DOOR.BAT"},
        {"01:00 CDPLAY 5", true, 0x04, true, "5"},
        {"01:00 CDSTOP", true, 0x05, false, ""},
        {"01:00 TYPE NEWS", true, 0x26, true, "NEWS"},
        {"01:00 RUN MAINT", true, 0x17, true, "MAINT"},
        {"01:00 BEEP 3", true, 0x08, true, "3"},
        {"01:00 LOGOFF", true, 0x29, false, ""},
        {"01:00 OFFHOOK", true, 0x80, false, ""},
        {"01:00 ONHOOK", true, 0x40, false, ""},
        {"01:00 Logoff", true, 0x29, false, ""},
        {"01:00 NOTHING", false, 0, false, ""},
        // Several keywords: each takes the class bits left by the ones
        // before it and the last one decides.
        {"01:00 RESET BEEP", true, 0x18, true, "BEEP"},
        {"01:00 TYPE NEWS LOGOFF", true, 0x29, true, "NEWS"},
        {"01:00 OFFHOOK BEEP 2", true, 0x08, true, "BEEP"},
        {"01:00 BEEP 2 ONHOOK", true, 0x40, true, "2"},
        {"01:00 RUN X TYPE", true, 0x26, true, "X"},
    };
    for (const Case& c : cases) {
        EventLine ev = ParseEventLine(c.line);
        EXPECT_EQ(ev.time.str(), "01:00") << c.line;
        EXPECT_TRUE(ev.hasSecondWord) << c.line;
        EXPECT_EQ(ev.hasKeyword, c.hasKeyword) << c.line;
        // Without a keyword the type has no agreed value, so it is not compared.
        if (c.hasKeyword) {
            EXPECT_EQ(ev.type, c.type) << c.line;
        }
        EXPECT_EQ(ev.hasArg, c.hasArg) << c.line;
        EXPECT_EQ(ev.arg.str(), c.arg) << c.line;
    }
}

TEST_F(Events, EventActionsAndTheBorder) {
    // RUNDOOR and RUN get the parameter NEWS too, so the text on the screen shows that TYPE alone
    // displays the file.
    tree.WriteFile(tree.lang + "/NEWS.PCB", "NEWS OF THE DAY\r\n");
    struct Case {
        const char* name;
        std::uint8_t type;
        const char* arg;
        int border, tones;
        bool logoff, shown;
    } cases[] = {
        {"RESET", 0x11, "", 0, 0, false, false},   {"RUNDOOR", 0x23, "NEWS", 0, 0, false, false},
        {"CDPLAY", 0x04, "5", 4, 0, false, false}, {"CDSTOP", 0x05, "", 4, 0, false, false},
        {"TYPE", 0x26, "NEWS", 4, 0, false, true}, {"RUN", 0x17, "NEWS", 4, 0, false, false},
        {"BEEP 3", 0x08, "3", 4, 3, false, false}, {"BEEP abc", 0x08, "abc", 4, 0, false, false},
        {"LOGOFF", 0x29, "", 4, 0, true, false},   {"OFFHOOK", 0x80, "", 0, 0, false, false},
        {"ONHOOK", 0x40, "", 0, 0, false, false},  {"start value", 0x01, "", 0, 0, false, false},
    };
    for (const Case& c : cases) {
        Start(At(22, 0, 5), false, 20.0);
        SetNext("22:00", c.type, c.arg);
        // Tones are compared as a difference, so those of earlier cases do not count.
        int tonesBefore = CrtToneCount();
        RunEvent();
        EXPECT_EQ(CrtBorderColour(), c.border) << c.name;
        EXPECT_EQ(CrtToneCount() - tonesBefore, c.tones) << c.name;
        // A BEEP must not leave the speaker sounding.
        EXPECT_EQ(CrtCurrentTone(), 0) << c.name;
        EXPECT_EQ(static_cast<bool>(Session->ForcedLogoffDue), c.logoff) << c.name;
        EXPECT_EQ(LocalScreenText().find("NEWS OF THE DAY") != std::string::npos, c.shown) << c.name;
        EXPECT_EQ(Session->LastEventTime.str(), "22:00") << c.name;
        EXPECT_EQ(Session->LastEventType, c.type) << c.name;
        EXPECT_EQ(Session->LastEventArg.str(), c.arg) << c.name;
    }
}

TEST_F(Events, HookEventsReachTheModem) {
    tree.config.ModemOffHookText = "ATH1M0";
    Start(At(22, 0, 5), true);
    SetNext("22:00", 0x80, "");
    // Takes away what the session start sent to the modem, so that the next read holds the event's
    // command alone.
    Received();
    RunEvent();
    EXPECT_EQ(Received(), "ATH1M0\r");
    EXPECT_EQ(caller->dtrDrops, 0);

    SetNext("22:01", 0x40, "");
    RunEvent();
    Settle();
    EXPECT_GE(caller->dtrDrops, 1);
}

TEST_F(Events, WatchdogFiresTheEventOnceAtItsMinute) {
    Start(At(22, 0, 5), false, 20.0);
    // The file says BEEP 9 but the pending event BEEP 2: two tones prove that the event in Session
    // ran, not the line in the file. The new choice then skips 22:00, which is both the current
    // minute and the last event, and takes 23:00.
    tree.WriteFile(EventsFile(), Lines({"22:00 BEEP 9", "23:00 RESET"}));
    SetNext("22:00", 0x08, "2");
    int tonesBefore = CrtToneCount();

    Watchdog();
    EXPECT_EQ(CrtToneCount() - tonesBefore, 2);
    EXPECT_EQ(Session->LastEventTime.str(), "22:00");
    EXPECT_EQ(Session->NextEventTime.str(), "23:00");
    EXPECT_EQ(Session->NextEventType, 0x11);
    EXPECT_EQ(CrtBorderColour(), 4);

    // The count before the first call is still the base, so 2 means that this call in the same
    // minute added nothing.
    Watchdog();
    EXPECT_EQ(CrtToneCount() - tonesBefore, 2);
}

// Each case blocks the event by one condition alone. At 22:00 a last minute of 0 means no new
// minute has come; NoMinute lets the minute tick, but the last event already has the time 22:00.
TEST_F(Events, NoEventWithoutAMinuteTick) {
    struct Case {
        const char* name;
        std::uint16_t lastMinute;
        const char* lastEvent;
    } cases[] = {
        {"minute already ticked", 0, "xx:xx"},
        {"same as the last event", NoMinute, "22:00"},
    };
    for (const Case& c : cases) {
        Start(At(22, 0, 5));
        SetNext("22:00", 0x08, "2");
        Session->LastMinute = c.lastMinute;
        Session->LastEventTime = c.lastEvent;
        int tonesBefore = CrtToneCount();
        Watchdog();
        EXPECT_EQ(CrtToneCount() - tonesBefore, 0) << c.name;
        EXPECT_EQ(Session->NextEventTime.str(), "22:00") << c.name;
    }
}

TEST_F(Events, LogoffEventEndsTheSessionAfterTheLogoffScreen) {
    tree.info.CaptureOn = 1;
    Start(At(22, 0, 5));
    // The capture file is the only witness of the logoff screen, so the test stops here if capture
    // did not come on.
    ASSERT_TRUE(DoorInfo.CaptureOn);
    tree.WriteFile(tree.lang + "/LOGOFF.PCB", "SEE YOU LATER\r\n");
    SetNext("22:00", 0x29, "");
    // The session ends the process, so this runs in a child, and the exit report is registered
    // before Watchdog, which does not return. The child's memory is lost with it; the capture file
    // on disk remains for the last check.
    EXPECT_EXIT(
        {
            DosAtExit(ReportScreenAtExit);
            Watchdog();
        },
        ::testing::ExitedWithCode(0), "Forced logoff");
    EXPECT_NE(tree.ReadFile(tree.log + "/TAVCAP.1").find("SEE YOU LATER"), std::string::npos);
}

}  // namespace

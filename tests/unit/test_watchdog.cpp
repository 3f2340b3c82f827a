// The watchdog and the time check: time left and its warning, the end of
// time, carrier rules, the screen blanker, the incoming-call alert and the
// keyboard lights.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "kit/input/keys.h"
#include "kit/input/watchdog.h"
#include "kit/output/capture.h"
#include "kit/session/config.h"
#include "kit/session/globals.h"
#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "tests/unit/input_session.h"

namespace {

// Puts a session at a chosen clock time, runs one pass of the time check or the watchdog and reads
// the result from Session, DoorInfo, the local screen and the BIOS data. Values in tree.info and
// tree.config are set before Start, while Session and DoorInfo are changed after it. Time passes
// by moving the test clock, not by waiting. A pass that ends the session ends the process, so
// those passes run inside EXPECT_EXIT, in a child process whose changes to memory never reach the
// test.
class WatchdogTest : public InputSession {
protected:
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }
    // The warning as it shows on the local screen, colour code expanded.
    static constexpr const char* Warning = "Your time is almost up!";
};

// Minutes are counted on the clock face, with the seconds of both times dropped. From 10:00:30 to
// 10:07:10 only 400 seconds pass, but 10:00 to 10:07 counts as 7 minutes, so 600 - 420 leaves 180.
TEST_F(WatchdogTest, TimeLeftMovesInWholeMinutesAndWarnsOnce) {
    tree.info.SecondsLeft = 600;
    tree.info.LogonTime = "10:00:30";
    Start(At(10, 7, 10));

    CheckTimeLeft();
    EXPECT_EQ(DoorInfo.SecondsLeft, 180);
    EXPECT_FALSE(Session->TimeWarned);
    EXPECT_EQ(Count(LocalScreenText(), Warning), 0);

    // Eight minutes used leave 600 - 480 = 120, which brings the warning; 180 did not. The second
    // check at the same time must not print it again.
    DosSetTestClock(At(10, 8, 0), 1.0);
    CheckTimeLeft();
    EXPECT_EQ(DoorInfo.SecondsLeft, 120);
    EXPECT_TRUE(Session->TimeWarned);
    CheckTimeLeft();
    EXPECT_EQ(Count(LocalScreenText(), Warning), 1);

    // Time added later brings no second warning when it runs short again.
    Session->SecondsAllowed = 900;
    // With 900 allowed this check sees 420 seconds left, well clear of the warning; going back to
    // 600 gives 120 again. TimeWarned has to survive that rise for the count to stay at 1.
    CheckTimeLeft();
    Session->SecondsAllowed = 600;
    CheckTimeLeft();
    EXPECT_EQ(Count(LocalScreenText(), Warning), 1);

    tree.WriteFile(tree.lang + "/NOTIME.PCB", "@X1FTIME IS UP\r\n");
    DoorInfo.CaptureOn = 1;  // the NOTIME screen reaches the capture file
    OpenCaptureFileForNode();
    // Ten minutes use up all 600 seconds, so zero left already ends the session.
    DosSetTestClock(At(10, 10, 0), 1.0);
    // The pattern is matched against the child's stderr, so the exit hook that reports the screen
    // is registered in the child before the check that exits. The capture file is on disk, which
    // lets the parent read it afterwards.
    EXPECT_EXIT(
        {
            DosAtExit(ReportScreenAtExit);
            CheckTimeLeft();
        },
        ::testing::ExitedWithCode(0), "Usertime expired");
    EXPECT_NE(tree.ReadFile(tree.log + "/TAVCAP.1").find("@X1FTIME IS UP"), std::string::npos)
        << "the NOTIME file is shown as plain text";
}

// Five minutes against 60 seconds gives 60 - 300 = -240. The count goes on below zero and the call
// returns instead of ending the session.
TEST_F(WatchdogTest, NoTimeLimitWhileItIsNotEnforced) {
    tree.info.SecondsLeft = 60;
    Start(At(10, 5, 0));
    Session->EnforceTimeLimit = 0;
    CheckTimeLeft();
    EXPECT_EQ(DoorInfo.SecondsLeft, -240);
}

TEST_F(WatchdogTest, UnreadableLogonTimeIsNoTimeLeft) {
    tree.info.LogonTime = "";
    Start(At(10, 5, 0));
    // Enforcement is off so that the call returns and the negative value can be looked at.
    Session->EnforceTimeLimit = 0;
    Session->SecondsAllowed = -100;
    CheckTimeLeft();
    EXPECT_LT(DoorInfo.SecondsLeft, 0) << "no wrap round to a large time left";
}

// Idle time drops the seconds as well: 09:59:50 to 10:01:00 is 70 seconds but counts as 2 minutes,
// or 120. At 10:02:00 it is 180, which is over the limit.
TEST_F(WatchdogTest, ScreenBlankerCountsWholeMinutesSinceTheLastLocalKey) {
    tree.config.ScreenBlanker = 1;
    tree.config.BlankSeconds = 120;
    Start(At(10, 1, 0), true);
    Session->StartTime = "09:59:50";

    EXPECT_FALSE(Watchdog());
    EXPECT_FALSE(Session->ScreenBlanked) << "idle 120 is not more than 120";
    EXPECT_TRUE(CrtRefreshOn());

    DosSetTestClock(At(10, 2, 0), 1.0);
    Watchdog();
    EXPECT_TRUE(Session->ScreenBlanked);
    EXPECT_FALSE(CrtRefreshOn());

    Type("x");
    EXPECT_EQ(WaitChar(), 'x');
    EXPECT_FALSE(CrtRefreshOn()) << "a byte from the caller leaves the screen dark";

    // A local key both lights the screen and restarts the idle count, so StartTime moves to the
    // present clock time.
    CrtPushKey('k');
    EXPECT_EQ(WaitChar(), 'k');
    EXPECT_TRUE(CrtRefreshOn());
    EXPECT_FALSE(Session->ScreenBlanked);
    EXPECT_EQ(Session->StartTime.str(), "10:02:00");
}

// The session ends only when there is a port, local mode is off, the carrier is watched and it is
// gone. The "not watched" and "no port" cases each take away one of these conditions and must let
// the pass return false.
TEST_F(WatchdogTest, CarrierRules) {
    struct Case {
        const char* name;
        bool port, localMode, carrier, watch, ends;
    } cases[] = {
        {"carrier present", true, false, true, true, false}, {"local mode", true, true, false, true, false},
        {"not watched", true, false, false, false, false},   {"no port", false, false, false, true, false},
        {"carrier lost", true, false, false, true, true},
    };
    for (const Case& c : cases) {
        tree.config.ComBaud = 0;
        Start(At(10, 1, 0), c.port);
        DoorInfo.LocalMode = c.localMode;
        Session->CarrierWatch = c.watch;
        if (caller) caller->carrier = c.carrier;
        if (c.ends) {
            EXPECT_EXIT(
                {
                    DosAtExit(ReportScreenAtExit);
                    Watchdog();
                },
                ::testing::ExitedWithCode(0), "Lost carrier")
                << c.name;
        } else {
            EXPECT_FALSE(Watchdog()) << c.name;
        }
        // Cleared so that a following case without a port does not find the caller of the round
        // before; the null test above relies on it.
        caller = nullptr;
    }
}

// Local mode ignores a missing carrier, yet the signal must still end the session. It is raised in
// the child, and exit code 0 shows that it led to an orderly exit rather than killing the process.
TEST_F(WatchdogTest, TerminationSignalEndsALocalSessionAsALostCarrier) {
    Start(At(10, 1, 0));
    ASSERT_TRUE(DoorInfo.LocalMode);
    EXPECT_EXIT(
        {
            DosAtExit(ReportScreenAtExit);
            std::raise(SIGTERM);
            Watchdog();
        },
        ::testing::ExitedWithCode(0), "Lost carrier");
}

TEST_F(WatchdogTest, IncomingCallAlertEndsWithBorderAndLightsOff) {
    struct Case {
        const char* name;
        bool keyWaiting;
        int tones;
    } cases[] = {
        {"no key", false, 10},
        {"a key stops the flashing", true, 1},
    };
    for (const Case& c : cases) {
        tree.config.RingAlert = 1;
        tree.config.RingFlash = 1;
        tree.config.RingSound = 1;
        Start(At(10, 1, 0), true);
        DoorInfo.LocalMode = 1;
        caller->ring = true;
        // The value has none of the light bits 0x10, 0x20 and 0x40, so finding 0x03 again
        // afterwards shows that the lights are off and the shift bits untouched.
        BiosData(0x17) = 0x03;  // shift keys held: not a light
        if (c.keyWaiting) CrtPushKey('k');
        // The tone count carries on from case to case, so only the difference belongs to this one.
        int tonesBefore = CrtToneCount();

        // The result tells whether a key is waiting. That key also cuts the alert down from ten
        // tones to one.
        EXPECT_EQ(Watchdog(), c.keyWaiting) << c.name;
        EXPECT_EQ(Session->StatusPage, 16) << c.name;
        EXPECT_EQ(CrtBorderColour(), 0) << c.name;
        EXPECT_EQ(BiosData(0x17), 0x03) << c.name;
        EXPECT_EQ(CrtToneCount() - tonesBefore, c.tones) << c.name;
        EXPECT_EQ(CrtCurrentTone(), 0) << c.name;
    }
}

// After a pass that took nothing the key wait sleeps until the clock's next
// minute, when the inactivity count, the time left, the event minute and the
// blanker can next change; while the incoming-call alert runs, until its
// next flash. The clock stands still here (rate 1e-9).
TEST_F(WatchdogTest, KeyWaitSleepsUntilTheNextMinuteOrTheNextFlash) {
    struct Case {
        DosDateTime clock;
        bool local, ringing;
        int ms;
    } cases[] = {
        {At(10, 0, 59), false, false, 1000}, {At(10, 0, 0), false, false, 60000}, {At(23, 59, 30), false, false, 30000},
        {At(10, 0, 20), true, false, 40000}, {At(10, 0, 20), false, true, 40000},  // no alert outside local mode
        {At(10, 0, 20), true, true, 250},
    };
    for (const Case& c : cases) {
        tree.config.RingAlert = 1;
        Start(c.clock, true, 1e-9);
        DoorInfo.LocalMode = c.local;
        caller->ring = c.ringing;
        // The pass comes first because KeyWaitMs depends on whether it found an alert to run.
        Watchdog();
        EXPECT_EQ(KeyWaitMs(), c.ms) << c.clock.hour << ":" << c.clock.minute << ":" << c.clock.second << " local "
                                     << c.local << " ringing " << c.ringing;
    }
}

// Status page 1 means the alert never took the screen; a running alert leaves page 16.
TEST_F(WatchdogTest, NoAlertWithoutAPortOrOutsideLocalMode) {
    struct Case {
        const char* name;
        bool port, localMode;
    } cases[] = {
        {"no port", false, true},
        {"caller online", true, false},
    };
    for (const Case& c : cases) {
        tree.config.ComBaud = 0;
        tree.config.RingAlert = 1;
        tree.config.RingFlash = 1;
        Start(At(10, 1, 0), c.port);
        DoorInfo.LocalMode = c.localMode;
        if (caller) caller->ring = true;
        Watchdog();
        EXPECT_EQ(Session->StatusPage, 1) << c.name;
        caller = nullptr;
    }
}

// 0x8F has every bit set but the three lights, so setting 0x10 must give 0x9F and clearing it 0x8F
// again. Starting from 0xFF shows that switching one light off leaves the other two on: clearing
// 0x20 gives 0xDF.
TEST_F(WatchdogTest, KeyboardLightsChangeOnlyTheirBit) {
    struct Case {
        void (*set)(bool);
        std::uint8_t bit;
    } cases[] = {{SetScrollLed, 0x10}, {SetNumLed, 0x20}, {SetCapsLed, 0x40}};
    Start(At(10, 1, 0));
    for (const Case& c : cases) {
        BiosData(0x17) = 0x8F;
        c.set(true);
        EXPECT_EQ(BiosData(0x17), 0x8F | c.bit);
        c.set(false);
        EXPECT_EQ(BiosData(0x17), 0x8F);
        BiosData(0x17) = 0xFF;
        c.set(false);
        EXPECT_EQ(BiosData(0x17), 0xFF & ~c.bit);
    }
}

TEST_F(WatchdogTest, BlankingSwitchesVideoRefresh) {
    Start(At(10, 1, 0));
    BlankScreen();
    EXPECT_FALSE(CrtRefreshOn());
    UnblankScreen();
    EXPECT_TRUE(CrtRefreshOn());
}

}  // namespace

// Supervision on every pass of the key wait: carrier, the minute tick with
// the timed events, the screen blanker, the incoming-call alert, and the
// caller's time.
#include "kit/input/watchdog.h"

#include <cstdint>
#include <limits>

#include "kit/comm/port.h"
#include "kit/console/statusline.h"
#include "kit/events/events.h"
#include "kit/output/display.h"
#include "kit/output/output.h"
#include "kit/session/closedoor.h"
#include "kit/session/config.h"
#include "kit/session/globals.h"
#include "kit/util/text.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"

namespace {
constexpr std::int32_t WarningSeconds = 180;
constexpr int WarningText = 200;
// While the incoming-call alert runs, the passes come this often: each one
// flashes the border and the lights again.
constexpr int AlertPassMs = 250;

bool AlertRunning = false;  // the last watchdog pass ran the alert

// Once per clock minute: the next event fires when its minute has come.
// An event whose minute passes without a watchdog pass waits for its time
// on a later day.
// The minute's work out of line: its texts take no room in the frame of
// every pass.
[[gnu::noinline]] void NewMinute(int minute);

void MinuteTick() {
    int minute = DosNow().minute;
    if (minute != Session->LastMinute) NewMinute(minute);
}

void NewMinute(int minute) {
    Str255 shortNow = ShortTimeText();
    if (Session->NextEventTime == shortNow && !(Session->NextEventTime == Session->LastEventTime)) {
        RunEvent();
        ChooseNextEvent();
        DrawStatusLine();
        if (Session->ForcedLogoffDue) {
            ShowDisplayFile(LanguageFile("LOGOFF"));
            CloseDoor(0, "Forced logoff", true);
        }
    }
    Session->LastMinute = static_cast<std::uint16_t>(minute);
}

// Blanks again on every pass while the screen stays idle.
[[gnu::noinline]] void BlankWhenIdle();

void ScreenBlanker() {
    if (Config.ScreenBlanker) BlankWhenIdle();
}

void BlankWhenIdle() {
    std::int32_t idle = ElapsedSeconds(Str255(Session->StartTime.view()), TimeText());
    if (idle > Config.BlankSeconds) {
        Session->ScreenBlanked = true;
        BlankScreen();
    }
}

void IncomingCall() {
    AlertRunning = DoorInfo.LocalMode && PortRing() && Config.RingAlert;
    if (AlertRunning) IncomingCallAlert();
}

[[gnu::noinline]] void NoteLocalKey() {
    Session->StartTime = TimeText();
    if (Session->ScreenBlanked) {
        UnblankScreen();
        Session->ScreenBlanked = false;
    }
}

std::int32_t ClampToInt32(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}
}  // namespace

// A lost carrier, or the BBS or the terminal going away (SIGHUP, SIGTERM),
// which ends the session the same way, local mode included.
bool CarrierGone() {
    if (PlatformEndRequested()) return true;
    return Config.ComBaud != 0 && !PortCarrier() && !DoorInfo.LocalMode && Session->CarrierWatch;
}

namespace {
// Out of line: its text would weigh on the frame of every check.
[[noreturn, gnu::noinline, gnu::cold]] void CloseOnLostCarrier() { CloseDoor(0, "Lost carrier", true); }
}  // namespace

void EndIfCarrierGone() {
    if (CarrierGone()) CloseOnLostCarrier();
}

// True when a local key is waiting; the key stays in the keyboard queue.
bool Watchdog() {
    bool key = CrtKeyPressed();
    EndIfCarrierGone();
    MinuteTick();
    ScreenBlanker();
    IncomingCall();
    if (key) NoteLocalKey();
    return key;
}

// What a pass looks at changes either on an event the platform wait wakes
// for (a byte, a key, a connection, a hang-up, a signal) or at a clock
// minute: the inactivity count, the caller's time, the event minute and the
// blanker all count whole minutes of the clock. The one thing that moves
// between minutes is the incoming-call alert, which flashes on every pass.
int KeyWaitMs() { return AlertRunning ? AlertPassMs : DosMsToNextMinute(); }

// Time left moves in steps of 60 seconds because the elapsed time counts
// whole minutes. The difference is taken in 64 bits and kept within the
// 32-bit range, so an unreadable logon time cannot wrap round to plenty of
// time.
namespace {

// The ends of the check, out of line: their texts take no room in the
// frame of every pass.
[[gnu::noinline]] void TimeUsedUp() {
    ShowPlainFile(LanguageFile("NOTIME"));
    CloseDoor(0, "Usertime expired", true);
}

[[gnu::noinline]] void WarnOfTime() {
    // Marked before printing: a more prompt inside the warning waits for
    // a key, and that wait runs this check again.
    Session->TimeWarned = true;
    PrintEmptyLine();
    PrintLn(GetText(WarningText));
    Print(Str255(Session->PromptText.view()) + " ");
}

}  // namespace

void CheckTimeLeft() {
    std::int64_t left =
        std::int64_t(Session->SecondsAllowed) - ElapsedSeconds(DoorInfo.LogonTime.view(), TimeText().view());
    DoorInfo.SecondsLeft = ClampToInt32(left);
    std::int32_t secondsLeft = DoorInfo.SecondsLeft;
    if (secondsLeft < 1 && Session->EnforceTimeLimit) TimeUsedUp();
    if (secondsLeft < WarningSeconds && !Session->TimeWarned) WarnOfTime();
}

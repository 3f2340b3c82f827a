// The actions behind the sysop's keys, shared by both key readers.
#include "kit/input/sysopkeys.h"

#include <cstdint>
#include <limits>

#include "kit/console/statusline.h"
#include "kit/input/keys.h"
#include "kit/input/scancodes.h"
#include "kit/input/watchdog.h"
#include "kit/output/capture.h"
#include "kit/output/output.h"
#include "kit/session/globals.h"
#include "kit/util/text.h"
#include "platform/crt/crt.h"

namespace {
constexpr std::int32_t SysopTimeStep = 300;
constexpr std::int32_t MostSecondsAllowed = std::numeric_limits<std::int32_t>::max();
constexpr std::uint8_t FirstCyclePage = 17;
constexpr std::uint8_t LastCycleStep = 5;  // pages 17..22, then page 1
constexpr int StatusRows = 2;
}  // namespace

// F10: hides or shows the status line while the cursor stays on the same
// screen row (the text area starts two rows lower while it is shown).
void ToggleStatusLine() {
    int x = CrtWhereX();
    int y = CrtWhereY();
    if (DoorInfo.StatusLineOn) {
        DoorInfo.StatusLineOn = false;
        Session->LinesShown = 0;
        BlankStatusRows();
        CrtGotoXY(x, y + StatusRows);
    } else {
        DoorInfo.StatusLineOn = true;
        Session->LinesShown = StatusRows;
        DrawStatusLine();
        if (y - StatusRows >= 1) CrtGotoXY(x, y - StatusRows);
    }
}

// Alt-Q: the capture file LogDir\TAVCAP.<node>, appended to when it exists.
void ToggleCapture() {
    DoorInfo.CaptureOn = !DoorInfo.CaptureOn;
    if (DoorInfo.CaptureOn) OpenCaptureFileForNode();
    else CloseCaptureFile(false);
}

void AddSysopTime() {
    std::int32_t allowed = Session->SecondsAllowed;
    Session->SecondsAllowed =
        allowed > MostSecondsAllowed - SysopTimeStep ? MostSecondsAllowed : allowed + SysopTimeStep;
    CheckTimeLeft();
    DrawStatusLine();
}

// No lower limit: the time check ends the session once nothing is left.
// The value stops at the smallest 32-bit number rather than wrapping round.
void TakeSysopTime() {
    std::int32_t allowed = Session->SecondsAllowed;
    Session->SecondsAllowed = allowed < std::numeric_limits<std::int32_t>::min() + SysopTimeStep
                                  ? std::numeric_limits<std::int32_t>::min()
                                  : allowed - SysopTimeStep;
    CheckTimeLeft();
    DrawStatusLine();
}

// Shift-F1..F10 send macros 1..10, Ctrl-F1..F10 macros 11..20.
void SendKeyMacro(unsigned char scan) {
    if (scan < Scan::ShiftF1 || scan > Scan::CtrlF10) return;
    Print(Str255(Config.KeyMacros[scan - Scan::ShiftF1].view()));
}

void SwitchEmulation() { DoorInfo.Emulation = UpperCase(Str255(DoorInfo.Emulation.view())) == "ANS" ? "ASC" : "ANS"; }

// Alt-I steps through pages 17 to 22 and then back to page 1.
void CycleStatusPage() {
    if (Session->StatusCycle > LastCycleStep) {
        Session->StatusCycle = 0;
        Session->StatusPage = 1;
    } else {
        Session->StatusPage = static_cast<std::uint8_t>(Session->StatusCycle + FirstCyclePage);
    }
    DrawStatusLine();
    Session->StatusCycle = static_cast<std::uint8_t>(Session->StatusCycle + 1);
}

// Alt-1 .. Alt-9 select pages 1 to 9, Alt-0 page 10.
void SelectStatusPage(std::uint8_t scan) {
    if (scan < Scan::Alt1 || scan > Scan::Alt0) return;
    Session->StatusPage = static_cast<std::uint8_t>(scan - Scan::Alt1 + 1);
}

void ToggleDisplayFiles() {
    Session->DisplayFilesOff = !Session->DisplayFilesOff;
    DrawStatusLine();
}

void ToggleSysopFlagS() { DoorInfo.SysopFlagS = !DoorInfo.SysopFlagS; }
void ToggleSysopFlagC() { DoorInfo.SysopFlagC = !DoorInfo.SysopFlagC; }
void ToggleSysopFlagF() { DoorInfo.SysopFlagF = !DoorInfo.SysopFlagF; }

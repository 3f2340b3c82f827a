// Process start, the kit's start-up and its orderly end.
#include "kit/session/startup.h"

#include <cstring>
#include <string>

#include "kit/comm/port.h"
#include "kit/comm/uart.h"
#include "kit/console/ansi.h"
#include "kit/console/statusline.h"
#include "kit/output/capture.h"
#include "kit/session/closedoor.h"
#include "kit/session/config.h"
#include "kit/session/doorinfo.h"
#include "kit/session/globals.h"
#include "kit/util/text.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"

const char* const KitBanner = "TAVERN UART doorkit Version 1.1Beta";

namespace {

constexpr int LowestNode = 1;
constexpr int HighestNode = 225;
constexpr int StartupErrorCode = 1;
constexpr int StatusRows = 2;
constexpr int UartDriver = 2;  // ComDriver
constexpr int ComPorts = 8;

// Local cursor just before the status line is first drawn.
std::int16_t SavedCursorColumn = 0;
std::int16_t SavedCursorRow = 0;

// The report, and a second line that says why when there is more to say.
[[noreturn]] void StartupReport(std::string_view line, std::string_view why = {}) {
    CrtClrScr();
    CrtWriteLn(KitBanner);
    WriteRule();
    CrtWriteLn(std::string("\xFE ") + std::string(line));
    if (!why.empty()) CrtWriteLn(std::string("\xFE ") + std::string(why));
    DosExit(StartupErrorCode);
}

Str255 Argument(int argc, char** argv, int n) { return n < argc && argv[n] != nullptr ? Str255(argv[n]) : Str255(); }

void CheckEnvironment(const Str255& tavern) {
    if (tavern.empty()) StartupReport("Set enviromentstring (e.g. SET TAVERN=C:\\TAVERN)");
}

void CheckNodeArgument(const Str255& arg) {
    int node = TextToInt(arg);
    if (arg.empty() || node < LowestNode || node > HighestNode)
        StartupReport("Nodenumber expected on Commandline [1-225]");
}

// The test uses the argument as typed (07 tests CONFIG.07); every later
// file name uses the number's plain text.
void CheckConfigFile(const Str255& tavern, const Str255& arg) {
    if (FileExists(tavern + "\\CONFIG." + arg)) return;
    // A drive letter that no folder stands for is the likelier mistake.
    const std::string unset = DosUnsetDriveSetting(tavern.view());
    const std::string why = unset.empty() ? "" : "Drive " + std::string(1, unset.back()) + ": has no " + unset;
    StartupReport((StripBackslash(tavern) + "\\CONFIG." + arg + " does not exist!").view(), why);
}

// A node with a port whose COM port has no line would draw its screens for
// nobody until the inactivity time-out: it ends here, as a bad setting
// does. A FOSSIL node's own report says the same (FossilDetect); a session
// the BBS marked local needs no line.
void CheckPortLine() {
    if (Config.ComBaud == 0 || Config.ComDriver != UartDriver || DoorInfo.LocalMode) return;
    const int port = Config.ComPort;
    if (MachineHasLine(port)) return;
    const std::string node = IntToText(ThisNode, 0).str();
    std::string line = "olm: ";
    if (port < 1 || port > ComPorts)
        line += "ComPort " + std::to_string(port) + " of node " + node + " is not one of COM1 to COM8";
    else
        line += MachineLineSetting(port) + ": not set, but COM" + std::to_string(port) + " is the port of node " +
                node + " (ComBaud " + std::to_string(Config.ComBaud) + ")";
    DosConsoleLine(line);
    DosExit(StartupErrorCode);
}

void StartSession() {
    SessionRecord& s = *Session;
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    s.NodeNumber = DoorInfo.NodeNumber;
    s.PagePause = 0;
    s.LinesShown = 1;
    s.ScreenLines = Config.Lines25 ? 25 : 50;
    s.TimeWarned = 0;
    s.SecondsAllowed = DoorInfo.SecondsLeft;
    s.NextEventTime.Set("00:00");
    s.NextEventType = 1;
    s.LastEventTime.Set("xx:xx");
    s.StatusPage = 1;
    s.LastMinute = NoMinute;
    s.PromptText.Set("");
    s.ForcedLogoffDue = 0;
    s.AbortDisplay = 0;
    s.CarrierWatch = 1;
    s.EnforceTimeLimit = 1;
    s.StartTime.Set(TimeText().view());
    s.ScreenBlanked = 0;
    s.DisplayFilesOff = 0;
    s.StatusCycle = 0;
    if (Config.ComBaud == 0) DoorInfo.LocalMode = 1;
}

void OpenStartupCapture() {
    if (!DoorInfo.CaptureOn) return;
    Str255 name = Config.LogDir + "\\TAVCAP." + IntToText(ThisNode, 0);
    Str255 testName = Config.LogDir + "\\TAVCAP." + IntToText(DoorInfo.NodeNumber, 0);
    OpenCaptureFile(name.view(), testName.view());
}

// A screen too short for the configured lines falls back to 25.
void FitScreenLines() {
    if (Session->ScreenLines <= CrtWindowBottom() + 1) return;
    Session->ScreenLines = 25;
    Config.Lines25 = 1;
    Config.Lines50 = 0;
}

void SetTextArea() {
    CrtWindow(1, StatusRows + 1, 80, Session->ScreenLines);
    // The same absolute position as before, counted in the new window.
    if (SavedCursorRow > StatusRows) CrtGotoXY(SavedCursorColumn, SavedCursorRow - StatusRows);
}

}  // namespace

void WriteRule() { CrtWriteLn(std::string(76, '\xC4')); }

void KitMain(int argc, char** argv) {
    // Before anything else: a BBS's SIGTERM or a sysop's SIGUSR1 in the
    // first moments must not kill the process.
    PlatformCatchSignals();
    MachineStart();
    UartReset();
    StartKit(argc, argv);
    // An end requested during start-up ends the run now that it can end
    // cleanly (the node marked inactive, the line hung up).
    if (PlatformEndRequested()) CloseDoor(0, "Lost carrier", true);
}

void StartKit(int argc, char** argv) {
    ResetAnsiState();
    Str255 tavern(DosGetEnv("TAVERN"));
    CheckEnvironment(tavern);
    Str255 arg = Argument(argc, argv, 1);
    CheckNodeArgument(arg);
    CheckConfigFile(tavern, arg);

    ThisNode = static_cast<std::uint8_t>(TextToInt(arg));
    QuickStart = UpperCase(Argument(argc, argv, 2)) == "QUICK";

    AllocateKitBlocks();
    ReadConfig();
    ReadDoorInfo();
    if (!QuickStart) LoadStringTable();
    StartSession();

    CheckPortLine();
    PortOpen();
    OpenStartupCapture();

    SavedCursorColumn = static_cast<std::int16_t>(CrtWhereX());
    SavedCursorRow = static_cast<std::int16_t>(CrtWhereY());
    DrawStatusLine();
    FitScreenLines();
    SetTextArea();
}

void CloseKit() {
    if (DoorInfo.CaptureOn) CloseCaptureFile(false);
    ReleaseKitBlocks();
    PortClose();
}

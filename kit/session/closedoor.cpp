// The forced end of a session from anywhere in the kit.
#include "kit/session/closedoor.h"

#include <string>

#include "kit/comm/port.h"
#include "kit/console/screen.h"
#include "kit/output/capture.h"
#include "kit/session/globals.h"
#include "kit/session/nodestatus.h"
#include "kit/session/startup.h"
#include "kit/util/text.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::uint8_t NodeInactive = 0;
// The sysop's exit key: the caller stays connected and goes back to the BBS.
constexpr std::uint8_t SysopExitCode = 100;
constexpr char CloseBanner[] = "TAVERN Doorkit Version 1.1Beta";

// Hangs up when asked; returns the code as it counts from here on.
std::uint8_t LeaveLine(std::uint8_t code, bool hangUp) {
    if (Config.ComBaud == 0) return code;
    if (hangUp) {
        PortSend(Config.ModemHangupText + "\r\r");
        PortHangUp();
        return code;
    }
    if (code == SysopExitCode) return 0;
    PortHangUp();
    return code;
}

void ReleaseSavedScreen() {
    delete SavedScreen;
    SavedScreen = nullptr;
}

}  // namespace

void CloseDoor(std::uint8_t code, const Str255& reason, bool hangUp) {
    const int exitCode = code;
    WriteNodeStatus(NodeInactive, Str255());
    std::uint8_t counted = LeaveLine(code, hangUp);
    // Errors of the steps above were returned and dropped; none is pending.

    CrtTextMode(ModeCO80, 25);
    CrtWriteLn(CloseBanner);
    WriteRule();
    CrtWriteLn("\xFE Closing Comport.");

    PortPurge();
    PortClose();
    if (DoorInfo.CaptureOn) CloseCaptureFile(true);
    ReleaseKitBlocks();
    ReleaseSavedScreen();

    if (!reason.empty()) CrtWriteLn(("\xFE " + reason).view());
    if (counted != 0) CrtWriteLn(("\xFE BBS closed with error: " + IntToText(counted, 0)).view());
    DosExit(exitCode);
}

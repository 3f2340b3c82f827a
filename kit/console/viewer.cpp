// The local file viewer: the sysop names a file at a prompt that only the
// local screen shows; the file then goes to both screens through the
// display-file path, followed by the key prompt.
#include "kit/console/viewer.h"

#include <string>

#include "kit/console/screen.h"
#include "kit/output/display.h"
#include "kit/output/localcode.h"
#include "kit/output/output.h"
#include "kit/session/config.h"
#include "kit/session/globals.h"
#include "kit/util/text.h"
#include "platform/crt/crt.h"

namespace {

constexpr int ViewStartText = 73;
constexpr int ViewNamedText = 74;
constexpr std::size_t MaxNameLength = 255;

// Only a normal file is shown: a folder, a device or a pipe typed at the
// prompt would fail or never end, so it shows nothing, as a missing file.
void ShowLocalFile(const Str255& name) {
    if (!FileExists(ResolveDisplayName(name, false))) return;
    ShowDisplayFile(name);
}

}  // namespace

void ViewLocalFile() {
    PrintLn(GetText(ViewStartText));
    SaveScreen(SavedScreen);
    LocalCodeText("@X07Enter local filename to view:");
    Str255 name(CrtReadLine(MaxNameLength));
    RestoreScreen(SavedScreen);
    PrintLn(GetText(ViewNamedText));
    Session->PagePause = true;
    ShowLocalFile(name);
    PausePrompt();
}

// kitprobe: the kit's start-up and end without a door, for end-to-end
// tests. "kitprobe <node> [QUICK|-] [command ...]" runs the start-up with
// the first two arguments, then the command:
//   (none)                    CloseKit, exit 0
//   state                     writes the session state as name=value lines
//                             to the file KITPROBE_STATE names (standard
//                             output without it), then CloseKit, exit 0
//   close <code> <hangup 0|1> [reason words...]
//                             CloseDoor with that code, hang-up and reason
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/session/closedoor.h"
#include "kit/session/config.h"
#include "kit/session/globals.h"
#include "kit/session/startup.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"

namespace {

void PrintState() {
    const char* path = std::getenv("KITPROBE_STATE");
    std::FILE* out = path != nullptr ? std::fopen(path, "w") : stdout;
    if (out == nullptr) return;
    std::fprintf(out, "ThisNode=%d\n", ThisNode);
    std::fprintf(out, "QuickStart=%d\n", QuickStart ? 1 : 0);
    std::fprintf(out, "BoardName=%s\n", Config.BoardName.str().c_str());
    std::fprintf(out, "UserName=%s\n", DoorInfo.UserName.str().c_str());
    std::fprintf(out, "LocalMode=%d\n", DoorInfo.LocalMode);
    std::fprintf(out, "Lines25=%d\n", Config.Lines25);
    std::fprintf(out, "Lines50=%d\n", Config.Lines50);
    std::fprintf(out, "ScreenLines=%d\n", Session->ScreenLines);
    std::fprintf(out, "StatusPage=%d\n", Session->StatusPage);
    std::fprintf(out, "LinesShown=%d\n", Session->LinesShown);
    std::fprintf(out, "SecondsAllowed=%d\n", static_cast<int>(Session->SecondsAllowed));
    std::fprintf(out, "StartTime=%s\n", Session->StartTime.str().c_str());
    std::fprintf(out, "NextEventTime=%s\n", Session->NextEventTime.str().c_str());
    std::fprintf(out, "LastEventTime=%s\n", Session->LastEventTime.str().c_str());
    std::fprintf(out, "Text72=%s\n", GetText(72).str().c_str());
    int textsSet = 0;
    for (int n = 1; n <= 200; ++n) textsSet += GetText(n).empty() ? 0 : 1;
    std::fprintf(out, "TextsSet=%d\n", textsSet);
    std::fprintf(out, "Window=%d..%d\n", CrtWindowTop(), CrtWindowBottom());
    std::fprintf(out, "ScreenRows=%d\n", CrtScreenRows());
    std::fprintf(out, "Cursor=%d,%d\n", CrtWhereX(), CrtWhereY() + CrtWindowTop() - 1);
    if (out != stdout) std::fclose(out);
    else std::fflush(out);
}

}  // namespace

int main(int argc, char** argv) {
    KitMain(argc, argv);
    std::string command = argc > 3 ? argv[3] : "";
    if (command == "close") {
        int code = argc > 4 ? std::atoi(argv[4]) : 0;
        bool hangUp = argc > 5 && std::string(argv[5]) == "1";
        std::string reason;
        for (int i = 6; i < argc; ++i) reason += (i > 6 ? " " : "") + std::string(argv[i]);
        CloseDoor(static_cast<std::uint8_t>(code), Str255(reason), hangUp);
    }
    if (command == "state") PrintState();
    CloseKit();
    DosExit(0);
}

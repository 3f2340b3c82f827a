// Fuzz target for display files: any bytes as a display file and as a plain
// file, shown in local mode. The listing must end, whatever the file holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "kit/output/display.h"
#include "kit/session/globals.h"
#include "platform/machine/machine.h"

namespace {

std::string fileName;

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    MachineStartHeadless();
    AllocateKitBlocks();
    std::memset(static_cast<void*>(Session), 0, sizeof *Session);
    Session->ScreenLines = 25;
    Config.Lines25 = 1;
    char tmpl[] = "/tmp/fuzzdisplay.XXXXXX";
    fileName = std::string(mkdtemp(tmpl)) + "/F.PCB";
    DoorInfo.LocalMode = 1;
    DoorInfo.Emulation.Set("ANS");
    DoorInfo.UserName.Set("FUZZY USER");
    DoorInfo.PageLength = 24;
}

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Pauses, delays and the page pause would wait for the sysop; conference
// macros read files this target does not make. Their names are broken up.
void HoldBackWaits(std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == 1) s[i] = '.';
        for (const char* name : {"PAUSE", "DELAY", "CONF", "LASTDIR"}) {
            const std::size_t n = std::strlen(name);
            if (i + n > s.size()) continue;
            bool same = true;
            for (std::size_t k = 0; k < n && same; ++k) same = Fold(s[i + k]) == name[k];
            if (same) s[i] = '.';
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetUpOnce();
    std::string content(reinterpret_cast<const char*>(data), size);
    HoldBackWaits(content);
    std::ofstream(fileName, std::ios::binary | std::ios::trunc) << content;
    Session->PagePause = 0;
    Session->AbortDisplay = 0;
    Session->DisplayFilesOff = 0;
    ShowDisplayFile(Str255(fileName));
    Session->PagePause = 0;
    ShowPlainFile(Str255(fileName));
    return 0;
}

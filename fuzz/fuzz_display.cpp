// Fuzz target for display files: any bytes as a display file and as a plain
// file, shown in local mode. The listing must end, whatever the file holds.
// The file exists once in a folder of its own; each input is held in memory
// as its content, read through the same DOS file layer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzz/holdback.h"
#include "fuzz/maxlen.h"
#include "fuzz/no_status_folder.h"
#include "fuzz/temp_folder.h"
#include "kit/output/display.h"
#include "kit/session/globals.h"
#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"

namespace {

std::string fileName;
// Its name as the listing calls take it, made once.
Str255 listedName;

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    MachineStartHeadless();
    AllocateKitBlocks();
    FuzzNoStatusFolder();
    std::memset(static_cast<void*>(Session), 0, sizeof *Session);
    Session->ScreenLines = 25;
    Config.Lines25 = 1;
    fileName = FuzzTempFolder("fuzzdisplay") + "/F.PCB";
    listedName = Str255(fileName);
    std::ofstream(fileName, std::ios::binary);
    FuzzSettleTempFolders();
    DoorInfo.LocalMode = 1;
    DoorInfo.Emulation.Set("ANS");
    DoorInfo.UserName.Set("FUZZY USER");
    DoorInfo.PageLength = 24;
}

}  // namespace

// Lines past the 255-byte chunk and a screenful of them fit in 1,024
// bytes; each byte is listed twice through the whole output path.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzDefaultMaxLen(argc, argv, "-max_len=1024");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetUpOnce();
    // One buffer for every input's copy: the held content is copied out of it.
    static std::string content;
    content.assign(reinterpret_cast<const char*>(data), size);
    // The conference macros read files this target does not make. The
    // listing drops line feeds, which so do not part a name.
    HoldBackWaits(content, {"PAUSE", "DELAY", "CONF", "LASTDIR"}, '\n');
    DosHoldFileContent(fileName, content);
    Session->PagePause = 0;
    Session->AbortDisplay = 0;
    Session->DisplayFilesOff = 0;
    ShowDisplayFile(listedName);
    Session->PagePause = 0;
    ShowPlainFile(listedName);
    // The next input starts on a fresh screen, and what this one left in
    // the screen's memory is freed within it (so that the leak check only
    // runs for real leaks).
    CrtResetModel(25);
    return 0;
}

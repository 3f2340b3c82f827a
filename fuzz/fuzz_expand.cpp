// Fuzz target for the display-language expansion: any text, either pass,
// either emulation, with door information and session records patched from
// the input and an MciList taken from it. The pieces stay within 255
// characters, and a text with nothing for the scanner to act on comes back
// whole.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/holdback.h"
#include "fuzz/no_status_folder.h"
#include "fuzz/temp_folder.h"
#include "kit/output/expand.h"
#include "kit/session/globals.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"

namespace {

// A small tree so that the conference macros find their files.
void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    MachineStartHeadless();
    AllocateKitBlocks();
    std::memset(static_cast<void*>(Session), 0, sizeof *Session);
    const std::string dir = FuzzTempFolder("fuzzexpand");
    std::ofstream(dir + "/CONFCFG.1") << "CONFERENCE    1   Fuzz_Conf           " << dir << "\r\n";
    std::ofstream(dir + "/CONFDATA.1") << "CONF_FILEPATH 3 x\r\n";
    std::ofstream(dir + "/VIP.NFO") << "CONFERENCE 1\r\n";
    Config.TextDir.Set(dir);
    Config.ConfInfoDir.Set(dir);
    Config.GroupConfNumbers = 1;
    FuzzNoStatusFolder();
    ThisNode = 1;
    FuzzSettleTempFolders();
}

// Bytes of the input laid over a record at an offset the input chooses:
// length bytes larger than their fields, reals that are no numbers,
// counts at their limits.
void Patch(FuzzedDataProvider& in, void* record, std::size_t size) {
    const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, size - 1);
    const std::string bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(1, 32));
    std::memcpy(static_cast<char*>(record) + at, bytes.data(), std::min(bytes.size(), size - at));
}

// What keeps one run inside this process and its tree: no port, no
// capture file, the conference and group the tree has, no page pause.
void KeepInsideTheTree() {
    DoorInfo.LocalMode = 1;
    DoorInfo.CaptureOn = 0;
    DoorInfo.NodeNumber = 1;
    DoorInfo.ConfNumber = 1;
    DoorInfo.AccessGroup.Set("VIP");
    Session->PagePause = 0;
    Session->ScreenLines = 25;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetUpOnce();
    FuzzedDataProvider in(data, size);
    const std::uint8_t mode = in.ConsumeIntegral<std::uint8_t>();
    std::memset(static_cast<void*>(&DoorInfo), 0, sizeof DoorInfo);
    std::memset(static_cast<void*>(Session), 0, sizeof *Session);
    DoorInfo.UserName.Set("FUZZY USER");
    for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) {
        if (in.ConsumeBool()) Patch(in, &DoorInfo, sizeof DoorInfo);
        else Patch(in, Session, sizeof *Session);
    }
    KeepInsideTheTree();
    for (int n = in.ConsumeIntegralInRange(0, 10); n > 0; --n) MciAdd(Str255(in.ConsumeRandomLengthString(300)));

    std::string text = in.ConsumeRemainingBytesAsString();
    text.resize(std::min<std::size_t>(text.size(), 255));
    const Pass pass = (mode & 1) ? Pass::Capture : Pass::Screen;
    if (pass == Pass::Screen) HoldBackWaits(text);
    DoorInfo.Emulation.Set((mode & 2) ? "ANS" : "ASC");

    const Pieces p = ExpandMacros(Str255(text), pass);
    MciRelease();
    for (const Str255& piece : p.p)
        if (piece.size() > 255) std::abort();
    const bool inert = text.find_first_of("@:\x01") == std::string::npos;
    if (inert && p.p[0].str() + p.p[1].str() + p.p[2].str() != text) std::abort();
    return 0;
}

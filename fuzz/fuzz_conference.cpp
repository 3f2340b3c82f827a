// Fuzz target for the conference files: any bytes as CONFCFG, as the group
// list and as CONFDATA. Every reader must end with an answer. The three
// files exist once; each input's bytes are held in memory as their content.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/maxlen.h"
#include "fuzz/no_status_folder.h"
#include "fuzz/temp_folder.h"
#include "kit/session/conference.h"
#include "kit/session/globals.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"

namespace {

// The folder as the BBS's configuration names it: a drive letter that
// TAVERN_DRIVE_F maps to the folder.
constexpr char DosDir[] = "F:";
// The three files' host paths, made once.
std::string confCfg, groupList, confData;

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    MachineStartHeadless();
    const std::string dir = FuzzTempFolder("fuzzconf");
    setenv("TAVERN_DRIVE_F", dir.c_str(), 1);
    Config.TextDir.Set(DosDir);
    Config.ConfInfoDir.Set(DosDir);
    FuzzNoStatusFolder();
    ThisNode = 1;
    DoorInfo.NodeNumber = 1;
    DoorInfo.AccessGroup.Set("VIP");
    confCfg = dir + "/CONFCFG.1";
    groupList = dir + "/VIP.NFO";
    confData = dir + "/CONFDATA.1";
    for (const std::string* path : {&confCfg, &groupList, &confData}) std::ofstream(*path, std::ios::binary);
    FuzzSettleTempFolders();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzDefaultMaxLen(argc, argv, "-max_len=1024");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetUpOnce();
    if (size == 0) return 0;
    const std::uint8_t conf = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    // The first line names this folder as the conference's directory, so
    // that CONFDATA is found; the fuzzed bytes follow. One buffer serves
    // every input.
    static std::string config;
    config = "CONFERENCE  ";
    config += std::to_string(conf);
    config += "   X ";
    config += DosDir;
    config += "\r\n";
    config += bytes;
    DosHoldFileContent(confCfg, config);
    DosHoldFileContent(groupList, bytes);
    DosHoldFileContent(confData, bytes);
    ConfName(conf);
    GroupConfIndex(conf);
    // The first line gives this folder for the conference, so ConfDir
    // (which LastDirNumber asks first) finds it at once.
    LastDirNumber(conf);
    return 0;
}

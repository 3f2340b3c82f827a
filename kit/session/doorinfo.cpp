// The door information record the BBS wrote for the caller.
#include "kit/session/doorinfo.h"

#include "kit/session/config.h"
#include "kit/session/globals.h"
#include "kit/util/text.h"
#include "platform/dos/dos.h"

namespace {

Str255 DoorInfoName(const char* file) {
    return Config.SystemDir + "\\" + std::string(file) + "." + IntToText(ThisNode, 0);
}

std::string MissingText(int err) {
    if (err == DosFileNotFound) return "door information file not found";
    if (err == DosPathNotFound) return "door information folder not found";
    return {};  // the plain words of the error
}

}  // namespace

void ReadDoorInfo() {
    const Str255 tavDoor = DoorInfoName("TAVDOOR");
    const int err = ReadRecordFile(tavDoor.view(), &DoorInfo, sizeof DoorInfo);
    bool read = err == DosOk;
    if (Config.UseSxDoor) {
        Str255 sxDoor = DoorInfoName("SXDOOR");
        if (FileExists(sxDoor) && ReadRecordFile(sxDoor.view(), &DoorInfo, sizeof DoorInfo) == DosOk) read = true;
    }
    // Without the record the door knows no caller and would end at once
    // with "Usertime expired" and exit code 0, telling the BBS that all went
    // well. The BBS did not write the file (or SystemDir is wrong): the run
    // ends as a failed open does, with the DOS error as exit code.
    if (!read) RuntimeError(err, MissingText(err), tavDoor.view());
}

// The door information record the BBS wrote for the caller.
#include "kit/session/doorinfo.h"

#include "kit/session/config.h"
#include "kit/session/globals.h"
#include "kit/util/text.h"

namespace {

Str255 DoorInfoName(const char* file) {
    return Config.SystemDir + "\\" + std::string(file) + "." + IntToText(ThisNode, 0);
}

}  // namespace

void ReadDoorInfo() {
    // A missing file leaves the record as it was at start: all zero.
    ReadRecordFile(DoorInfoName("TAVDOOR").view(), &DoorInfo, sizeof DoorInfo);
    if (!Config.UseSxDoor) return;
    Str255 sxDoor = DoorInfoName("SXDOOR");
    if (FileExists(sxDoor)) ReadRecordFile(sxDoor.view(), &DoorInfo, sizeof DoorInfo);
}

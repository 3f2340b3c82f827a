/*
 * Fills and writes the per-node files that doors and other nodes read, and reads node status back.
 * CallerDoorInfo makes the record once at log-on; the writers then take that record, and
 * WriteNodeFile recounts the time left from it at each call. WriteNodeFile also overwrites the
 * kit's global Config, DoorInfo and ThisNode, so code that relies on those must set them again
 * afterwards.
 */
#include "board/records.h"

#include <cstring>

#include "kit/session/globals.h"
#include "kit/session/nodestatus.h"
#include "kit/util/text.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::uint8_t FirstLanguage = 1;
constexpr std::uint8_t NewCallerLevel = 10;

Str255 SystemFile(const ConfigRecord& config, const char* name, int node) {
    return config.SystemDir + "\\" + name + "." + IntToText(static_cast<std::int16_t>(node), 0);
}

}  // namespace

DoorInfoRecord CallerDoorInfo(int node, std::string_view name, std::string_view logonTime, int pageLength) {
    DoorInfoRecord info;
    // The record goes to disk byte for byte, so fields not set below must be zero rather than
    // leftover memory.
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    info.UserName.Set(name);
    info.UserLocation.Set(CallerCity);
    info.AccessGroup.Set("NEW");
    info.PageLength = static_cast<std::uint8_t>(pageLength);
    info.SecurityLevel = NewCallerLevel;
    info.LogonTime.Set(logonTime);
    info.SecondsLeft = CallSeconds;
    info.Language = FirstLanguage;
    info.Emulation.Set("ANS");
    info.StatusLineOn = 1;
    info.NodeNumber = static_cast<std::uint8_t>(node);
    return info;
}

std::int32_t SecondsLeftNow(const DoorInfoRecord& info) {
    // A caller who logged on at 10:00:00 has used 1200 seconds at 10:20:00, leaving 3600 - 1200 =
    // 2400. Past the hour the result stays at 0 and does not go negative.
    const std::int32_t used = ElapsedSeconds(Str255(info.LogonTime.view()), TimeText());
    return used >= info.SecondsLeft ? 0 : info.SecondsLeft - used;
}

int WriteDoorInfoFile(const ConfigRecord& config, int node, const DoorInfoRecord& info) {
    const Str255 name = SystemFile(config, "TAVDOOR", node);
    DosFile f;
    int err = DosCreate(f, name.view());
    if (err == DosOk) err = DosWrite(f, &info, sizeof info);
    // The file is closed even after a failed write, but the write's error is the one returned; a
    // close error counts only when all before it went well.
    const int closed = DosIsOpen(f) ? DosClose(f) : DosOk;
    return err != DosOk ? err : closed;
}

void WriteNodeFile(const ConfigRecord& config, int node, const DoorInfoRecord& info, std::uint8_t status,
                   std::string_view activity) {
    // The kit's writer fills the record from the global records of the
    // node it runs for; the board serves several nodes, one at a time.
    Config = config;
    DoorInfo = info;
    // Must follow the copy above, which brings in the full allowance from log-on. A free node's
    // record has no log-on time to count from, so it gets 0.
    DoorInfo.SecondsLeft = status == NodeInactive ? 0 : SecondsLeftNow(info);
    ThisNode = static_cast<std::uint8_t>(node);
    WriteNodeStatus(status, Str255(activity));
}

void MarkNodeInactive(const ConfigRecord& config, int node) {
    DoorInfoRecord nobody;
    std::memset(static_cast<void*>(&nobody), 0, sizeof nobody);
    WriteNodeFile(config, node, nobody, NodeInactive, "");
}

bool ReadNodeFile(const ConfigRecord& config, int node, NodeStatusRecord& out) {
    const Str255 name = SystemFile(config, "NODE", node);
    DosFile f;
    // The caller may use out only when the result is true.
    if (DosOpenRead(f, name.view()) != DosOk) return false;
    return DosReadRecord(f, &out, sizeof out) == DosOk;
}

// The node status files NODE.<n> through which the nodes see each other.
#include "kit/session/nodestatus.h"

#include <cstddef>
#include <cstring>

#include "kit/session/config.h"
#include "kit/session/globals.h"
#include "kit/util/text.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::uint8_t HighestStatus = 32;
constexpr std::size_t ActivityWidth = 20;

constexpr const char* StatusTexts[HighestStatus + 1] = {
    "Node inactive",
    "Waiting for Call",
    "Ring Detected",
    "Receiving Call",
    "Logging on",
    "Scanning Mail",
    "Normal BBS Use",
    "Account Sequence",
    "MultiNode Chat",
    "Newuser",
    "Uploading",
    "Downloading",
    "Starting Upload",
    "Starting Download",
    "FileCheck",
    "FileID",
    "Logging Off",
    "Chatting with Sysop",
    "WHO",
    "Joining Conference",
    "Viewing Bulletins",
    "Viewing TextFile",
    "Sysop Viewing File",
    "Viewing Userlist",
    "Editing User Setups",
    "Posting Message",
    "Reading Messages",
    "Viewing Filelist",
    "Scanning New Files",
    "Paging Sysop",
    "Requested Relogon",
    "ZipScan",
    "Flagging Files",
};

Str255 NodeStatusName(const ConfigRecord& config, std::uint8_t node) {
    return config.SystemDir + "\\NODE." + IntToText(node, 0);
}

NodeStatusRecord BuildNodeStatus(std::uint8_t status, const Str255& activity) {
    NodeStatusRecord rec;
    std::memset(static_cast<void*>(&rec), 0, sizeof rec);
    rec.UserName.Set(DoorInfo.UserName.view());
    rec.UserLocation.Set(DoorInfo.UserLocation.view());
    rec.Field62 = DoorInfo.Field1114;
    rec.Baud = Config.ComBaud;
    rec.WhoFlag = DoorInfo.WhoFlag;
    rec.Status = status;
    rec.Activity.Set(FitText(activity, ActivityWidth, false).view());
    rec.SecondsLeft = DoorInfo.SecondsLeft;
    rec.Field97 = DoorInfo.Field384;
    // ConfNumber and the 16 bits after it, copied as they lie.
    std::memcpy(rec.Conference,
                reinterpret_cast<const unsigned char*>(&DoorInfo) + offsetof(DoorInfoRecord, ConfNumber),
                sizeof rec.Conference);
    rec.NodeOff = DoorInfo.NodeOff;
    return rec;
}

}  // namespace

void WriteNodeStatus(std::uint8_t status, const Str255& activity) {
    NodeStatusRecord rec = BuildNodeStatus(status, activity);
    Str255 name = NodeStatusName(Config, ThisNode);
    // Replaced whole through a temporary file: another node reading at this
    // moment finds the old record or the new one, never an empty or short
    // one. A failed write is skipped without a word, as the kit always did.
    DosReplaceFile(name.view(), &rec, sizeof rec);
}

int ReadNodeStatus(const ConfigRecord& config, NodeStatusRecord& target, std::uint8_t node) {
    return ReadRecordFile(NodeStatusName(config, node).view(), &target, sizeof target);
}

const char* NodeStatusText(std::uint8_t code) { return code <= HighestStatus ? StatusTexts[code] : ""; }

bool NodeStatusHasText(std::uint8_t code) { return code <= HighestStatus; }

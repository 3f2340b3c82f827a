// The node list: who is on which node, drawn through the sysop's three
// display files OLMWTOP, OLMWMID (once per node) and OLMWBOT.
#include "door/nodelist.h"

#include <string>

#include "kit/output/display.h"
#include "kit/session/globals.h"
#include "kit/session/nodestatus.h"
#include "kit/util/text.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"

NodeStatusRecord* LastNodeRecord = nullptr;
Str255 LastStatusText;

namespace {

constexpr int WhoPairs = 10;
constexpr std::size_t WhoWidth = 30;

// Node descriptions from WHO.LST, kept for the whole run (index 1..10).
CountedString<30> WhoNames[WhoPairs + 1];
CountedString<30> WhoTexts[WhoPairs + 1];

// Reads WHO.LST from the current directory. False when the file is there
// but cannot be opened: the list is then not shown at all.
bool ReadWhoList() {
    if (!FileExists("WHO.LST")) return true;
    DosFile f;
    if (DosOpenRead(f, "WHO.LST") != DosOk) {
        CrtWriteLn("Cannot locate WHO.LST or network error.");
        return false;
    }
    int count = 0;
    std::string line;
    while (!DosEof(f) && count < WhoPairs) {
        ++count;
        CheckIo(DosReadLine(f, line, WhoWidth), "read", "WHO.LST");
        WhoNames[count] = line;
        line.clear();
        if (!DosEof(f)) CheckIo(DosReadLine(f, line, WhoWidth), "read", "WHO.LST");
        WhoTexts[count] = line;
    }
    CheckIo(DosClose(f), "close", "WHO.LST");
    return true;
}

// The status text of a node line: the code's text, the previous line's for
// a code without one, "Node Inactive" for a node switched off.
Str255 StatusTextOf(const NodeStatusRecord& rec, const Str255& previous) {
    Str255 t = NodeStatusHasText(rec.Status) ? Str255(NodeStatusText(rec.Status)) : previous;
    if (rec.NodeOff != 0) t = "Node Inactive";
    return t;
}

bool NodeIsPresent(int n) {
    Str255 num = IntToText(static_cast<std::int16_t>(n), 0);
    return FileExists(Config.SystemDir + "\\NODE." + num) && FileExists(Config.SystemDir + "\\BBS" + num + ".DAT");
}

}  // namespace

void AddNodeLineEntries(const NodeStatusRecord& rec, const Str255& statusText, int node) {
    MciAdd(LongToText(node, 3));
    AddNodeLineTexts(rec, statusText, node);
}

void AddNodeLineTexts(const NodeStatusRecord& rec, const Str255& statusText, int node) {
    bool online = rec.Status >= 2;
    bool described = node >= 1 && node <= WhoPairs;
    MciAdd(online ? Str255(rec.UserName) : described ? Str255(WhoNames[node]) : Str255());
    MciAdd(online ? Str255(rec.UserLocation) : described ? Str255(WhoTexts[node]) : Str255());
    MciAdd(statusText + " " + rec.Activity);
}

void ShowNodeList() {
    LastNodeRecord = NewZeroRecord<NodeStatusRecord>();
    if (!ReadWhoList()) return;
    ShowDisplayFile("OLMWTOP");
    for (int n = 1; n <= Config.NodeCount; ++n) {
        if (!NodeIsPresent(n)) continue;
        // A record that cannot be opened leaves the previous node's data.
        ReadNodeStatus(Config, *LastNodeRecord, static_cast<std::uint8_t>(n));
        LastStatusText = StatusTextOf(*LastNodeRecord, LastStatusText);
        AddNodeLineEntries(*LastNodeRecord, LastStatusText, n);
        ShowDisplayFile("OLMWMID");
        MciRelease();
    }
    ShowDisplayFile("OLMWBOT");
}

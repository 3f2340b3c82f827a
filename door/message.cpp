// The door's flow: title, node list, node question, editor, then the send,
// abort or refusal screen, and the orderly end.
#include "door/message.h"

#include "door/delivery.h"
#include "door/editor.h"
#include "door/nodelist.h"
#include "kit/input/lineinput.h"
#include "kit/output/display.h"
#include "kit/output/output.h"
#include "kit/session/globals.h"
#include "kit/session/nodestatus.h"
#include "kit/session/startup.h"
#include "kit/util/text.h"
#include "platform/dos/dos.h"

namespace {

constexpr int DestAnswerLength = 30;
constexpr int LowestNode = 1, HighestNode = 255;
constexpr int FirstOnlineStatus = 4;  // codes 0..3: no caller on the node

Str255 NodeText(int n) { return IntToText(static_cast<std::int16_t>(n), 0); }

void ShowWithEntries(const char* file) {
    ShowDisplayFile(file);
    MciRelease();
}

// The node question's display file gets the node count and the texts of
// the last node line.
void AskForNode() {
    NodeStatusRecord none;
    ZeroRecord(none);
    MciAdd(NodeText(Config.NodeCount));
    AddNodeLineTexts(LastNodeRecord ? *LastNodeRecord : none, LastStatusText, Config.NodeCount);
    ShowWithEntries("OLMMID.PCB");
}

// True when a caller is online at the destination; fills the record.
bool DestinationAccepted(int destNode, NodeStatusRecord& dest) {
    if (destNode < LowestNode || destNode > HighestNode) return false;
    if (!FileExists(Config.SystemDir + "\\NODE." + NodeText(destNode))) return false;
    ReadNodeStatus(Config, dest, static_cast<std::uint8_t>(destNode));
    return dest.Status >= FirstOnlineStatus;
}

}  // namespace

void RunDoor() {
    ShowDisplayFile("OLMTOP.PCB");
    ShowNodeList();
    AskForNode();

    Str255 destText = ReadLine(DestAnswerLength);
    int destNode = TextToInt(destText);
    auto* dest = NewZeroRecord<NodeStatusRecord>();

    if (!DestinationAccepted(destNode, *dest)) {
        PrintLn("");
        if (!destText.empty()) {
            MciAdd(NodeText(destNode));
            ShowWithEntries("OLMNOT.PCB");
        }
    } else {
        MciAdd(Str255(dest->UserName));
        MciAdd(NodeText(destNode));
        MciAdd(Str255(dest->UserLocation));
        ShowWithEntries("OLMEDIT.PCB");

        EditorState ed;
        RunEditor(ed);
        PrintLn("");
        for (int line = ed.EditLine; line <= 9; ++line) PrintLn("");
        if (ed.SendIt) {
            ShowDisplayFile("OLMSEND.PCB");
            DeliverMessage(ed, destNode);
        } else {
            ShowDisplayFile("OLMABORT.PCB");
        }
    }

    delete dest;
    delete LastNodeRecord;
    LastNodeRecord = nullptr;
    CloseKit();
    DosExit(0);
}

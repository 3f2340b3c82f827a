/*
 * Loads the configuration of every node in the served range at start-up, resets the nodes' files
 * on disk, and then hands nodes out to callers. Load has to succeed before TakeLowestFree has
 * anything to give.
 */
#include "board/nodes.h"

#include <cstring>

#include "board/records.h"
#include "kit/session/config.h"
#include "kit/util/text.h"
#include "platform/dos/dos.h"

namespace {

Str255 NodeText(int node) { return IntToText(static_cast<std::int16_t>(node), 0); }

bool LoadConfig(ServedNode& node, std::string& error) {
    // With TAVERN set to C:\TAVERN, node 5 reads C:\TAVERN\CONFIG.5.
    const Str255 name = DosGetEnv("TAVERN") + std::string("\\CONFIG.") + NodeText(node.number);
    DosFile f;
    int err = DosOpenRead(f, name.view());
    if (err == DosOk) err = DosReadRecord(f, &node.config, sizeof node.config);
    if (err != DosOk) {
        error = "olm-board: cannot read " + name.str() + " for node " + NodeText(node.number).str() + ": " +
                DosErrorText(err);
        return false;
    }
    if (node.config.ComBaud.Load() == 0) {
        error = "olm-board: node " + NodeText(node.number).str() + " has no port in " + name.str() +
                " (ComBaud 0), so the door could not talk to its caller";
        return false;
    }
    return true;
}

// The presence file the node list looks for; a BBS keeps one per node.
void MakePresenceFile(const ServedNode& node) {
    const Str255 name = node.config.SystemDir + "\\BBS" + NodeText(node.number) + ".DAT";
    DosFile f;
    // A file that is already there is left as it is; only a missing one is created.
    if (DosOpenRead(f, name.view()) == DosOk) return;
    if (DosOpenUpdate(f, name.view()) == DosOk) DosClose(f);
}

}  // namespace

bool NodeTable::Load(const BoardSettings& settings, std::string& error) {
    if (DosGetEnv("TAVERN").empty()) {
        error = "olm-board: TAVERN is not set (the BBS home, e.g. TAVERN='C:\\TAVERN' with TAVERN_DRIVE_C)";
        return false;
    }
    nodes_.clear();
    for (int n = settings.firstNode; n <= settings.lastNode; ++n) {
        ServedNode node;
        node.number = n;
        if (!LoadConfig(node, error)) return false;
        nodes_.push_back(node);
    }
    // A second pass, so that no node's files are touched until every configuration has been read
    // and accepted: a bad CONFIG for node 8 leaves nodes 5 to 7 unchanged on disk.
    for (const ServedNode& node : nodes_) {
        MakePresenceFile(node);
        MarkNodeInactive(node.config, node.number);
    }
    return true;
}

// Load adds nodes in ascending order, so the first free one is the lowest. The pointer leads into
// the vector and holds only until the next Load; nothing in this class clears taken again.
ServedNode* NodeTable::TakeLowestFree() {
    for (ServedNode& node : nodes_)
        if (!node.taken) {
            node.taken = true;
            return &node;
        }
    return nullptr;
}

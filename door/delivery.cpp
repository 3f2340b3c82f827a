#include "door/delivery.h"

#include "kit/input/watchdog.h"
#include "kit/session/closedoor.h"
#include "kit/session/globals.h"
#include "kit/util/text.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::size_t FileLineWidth = 255;
constexpr std::size_t MarkerLength = 9;

bool MarkerAt(const std::string& line, std::size_t i, const char* marker) {
    if (i + MarkerLength > line.size()) return false;
    for (std::size_t k = 0; k < MarkerLength; ++k) {
        char c = line[i + k];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != marker[k]) return false;
    }
    return true;
}

void Replace(std::string& line, std::size_t i, const std::string& with) {
    line = line.substr(0, i) + with + line.substr(i + MarkerLength);
    if (line.size() > FileLineWidth) line.resize(FileLineWidth);
}

// Appends every line of a sysop's text file, each through `edit`, or one
// empty line when the file is not there.
template <typename Edit>
void AppendFileLines(std::string& block, const char* name, Edit edit) {
    if (!FileExists(name)) {
        block += "\r\n";
        return;
    }
    DosFile f;
    CheckIo(DosOpenRead(f, name), "open", name);
    std::string line;
    while (!DosEof(f)) {
        line.clear();
        CheckIo(DosReadLine(f, line, FileLineWidth), "read", name);
        block += edit(line) + "\r\n";
    }
    CheckIo(DosClose(f), "close", name);
}

}  // namespace

std::string ReplaceHeaderMarkers(std::string line, const std::string& sender, const std::string& node) {
    // Positions run over the line's length before any replacement, so a
    // marker pushed beyond it by a long name stays as it is.
    std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (MarkerAt(line, i, "@OLMUSER@")) Replace(line, i, sender);
        if (MarkerAt(line, i, "@OLMNODE@")) Replace(line, i, node);
    }
    return line;
}

std::string BuildMessageBlock(const EditorState& ed, int destNode) {
    std::string block;
    std::string sender = DoorInfo.UserName.str();
    std::string node = IntToText(static_cast<std::int16_t>(destNode), 0).str();
    AppendFileLines(block, "OLMHDR.PCB",
                    [&](const std::string& line) { return ReplaceHeaderMarkers(line, sender, node); });
    int last = 1;
    for (int i = 1; i <= MessageLineCount; ++i)
        if (!ed.MessageLines[i].empty()) last = i;
    for (int i = 1; i <= last; ++i) block += ed.MessageLines[i].str() + "\r\n";
    AppendFileLines(block, "OLMFTR.PCB", [](const std::string& line) { return line; });
    return block;
}

// The block lands whole under the message file's lock. A session that ends
// while another node holds the lock ends as at any wait: nothing delivered.
void DeliverMessage(const EditorState& ed, int destNode) {
    std::string block = BuildMessageBlock(ed, destNode);
    Str255 name = Config.SystemDir + "\\SXPAGE." + IntToText(static_cast<std::int16_t>(destNode), 0);
    const char* step = "";
    int err = DosAppendLocked(name.view(), block.data(), block.size(), CarrierGone, &step);
    if (err == DosWaitCalledOff) CloseDoor(0, "Lost carrier", true);
    CheckIo(err, step, name.view());
}

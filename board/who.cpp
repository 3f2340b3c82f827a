#include "board/who.h"

#include <algorithm>

#include "board/records.h"
#include "kit/session/nodestatus.h"
#include "kit/util/text.h"

namespace {

constexpr std::uint8_t FirstOnLineStatus = 4;  // codes below: nobody on the node

// Another node's text; control codes in it (an escape sequence someone
// wrote into a status file) are shown as spaces.
std::string Shown(std::string_view text) {
    std::string shown(text);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    return shown;
}

Str255 Column(std::string_view text, int width) { return FitText(Str255(Shown(text)), width, true); }

}  // namespace

std::string WhoIsOnLine(const ConfigRecord& config, int lastNode) {
    const int last = std::max<int>(lastNode, config.NodeCount);
    std::string out = "\r\n\x1b[1;36mNode  Name                            City                  Doing\x1b[0;37m\r\n";
    int shown = 0;
    for (int node = 1; node <= last && node <= 255; ++node) {
        NodeStatusRecord rec;
        if (!ReadNodeFile(config, node, rec) || rec.Status < FirstOnLineStatus || rec.NodeOff != 0) continue;
        ++shown;
        out += LongToText(node, 4).view();
        out += "  ";
        out += Column(rec.UserName.view(), 32).view();
        out += Column(rec.UserLocation.view(), 22).view();
        out += NodeStatusText(rec.Status);
        if (!rec.Activity.empty()) out += " " + Shown(rec.Activity.view());
        out += "\r\n";
    }
    if (shown == 0) out += "Nobody is on line.\r\n";
    return out;
}

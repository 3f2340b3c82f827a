// File contents held in memory for the fuzz targets: a parser reads them
// through the same buffered DosFile as a host file's bytes, and nothing is
// written to disk for each input.
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/names.h"

namespace {

std::vector<std::pair<std::string, std::string>>& Held() {
    static std::vector<std::pair<std::string, std::string>> held;
    return held;
}

}  // namespace

void DosHoldFileContent(const std::string& hostPath, std::string_view bytes) {
    for (auto& [path, content] : Held())
        if (path == hostPath) {
            content.assign(bytes);
            return;
        }
    Held().emplace_back(hostPath, std::string(bytes));
}

// The whole content stands in the read buffer and the end of the file is
// already known, so no read ever reaches a descriptor.
bool DosOpenHeld(DosFile& f, const std::string& hostPath) {
    for (const auto& [path, content] : Held()) {
        if (path != hostPath) continue;
        f.buf.assign(content.begin(), content.end());
        f.pos = 0;
        f.end = content.size();
        f.atEof = true;
        f.held = true;
        return true;
    }
    return false;
}

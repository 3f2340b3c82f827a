// File contents held in memory for the fuzz targets: a parser reads them
// through the same buffered DosFile as a host file's bytes, and nothing is
// written to disk for each input.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/names.h"

namespace {

struct HeldFile {
    std::string path;
    std::shared_ptr<std::string> content;
};

std::vector<HeldFile>& Held() {
    static std::vector<HeldFile> held;
    return held;
}

}  // namespace

// The bytes are replaced in place unless a file opened from them is still
// open: that one keeps its own.
void DosHoldFileContent(const std::string& hostPath, std::string_view bytes) {
    for (HeldFile& h : Held())
        if (h.path == hostPath) {
            if (h.content.use_count() == 1) h.content->assign(bytes);
            else h.content = std::make_shared<std::string>(bytes);
            return;
        }
    Held().push_back({hostPath, std::make_shared<std::string>(bytes)});
}

// The file reads the held content where it lies, whole, and the end of the
// file is already known, so no read ever reaches a descriptor and nothing
// is copied at the open.
bool DosOpenHeld(DosFile& f, const std::string& hostPath) {
    for (const HeldFile& h : Held()) {
        if (h.path != hostPath) continue;
        f.heldContent = h.content;
        f.bytes = reinterpret_cast<const unsigned char*>(h.content->data());
        f.pos = 0;
        f.end = h.content->size();
        f.atEof = true;
        f.held = true;
        return true;
    }
    return false;
}

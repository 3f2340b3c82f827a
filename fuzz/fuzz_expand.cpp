// Fuzz target for the display-language expansion: any text, either pass,
// either emulation. The pieces stay within 255 characters, and a text with
// nothing for the scanner to act on comes back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "kit/output/expand.h"
#include "kit/session/globals.h"
#include "platform/machine/machine.h"

namespace {

// A small tree so that the conference macros find their files.
void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    MachineStartHeadless();
    AllocateKitBlocks();
    char tmpl[] = "/tmp/fuzzexpand.XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/CONFCFG.1") << "CONFERENCE    1   Fuzz_Conf           " << dir << "\r\n";
    std::ofstream(dir + "/CONFDATA.1") << "CONF_FILEPATH 3 x\r\n";
    std::ofstream(dir + "/VIP.NFO") << "CONFERENCE 1\r\n";
    Config.TextDir.Set(dir);
    Config.ConfInfoDir.Set(dir);
    Config.GroupConfNumbers = 1;
    ThisNode = 1;
    DoorInfo.NodeNumber = 1;
    DoorInfo.ConfNumber = 1;
    DoorInfo.AccessGroup.Set("VIP");
    DoorInfo.UserName.Set("FUZZY USER");
    DoorInfo.LocalMode = 1;
    MciAdd(Str255(std::string(255, 'm')));
    MciAdd(Str255(""));
}

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The screen pass would wait at a pause or a delay: those names and Ctrl-A
// are broken up there.
void HoldBackWaits(std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == 1) s[i] = '.';
        for (const char* name : {"PAUSE", "DELAY"}) {
            const std::size_t n = std::strlen(name);
            if (i + n > s.size()) continue;
            bool same = true;
            for (std::size_t k = 0; k < n && same; ++k) same = Fold(s[i + k]) == name[k];
            if (same) s[i] = '.';
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetUpOnce();
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), std::min<std::size_t>(size - 1, 255));
    const Pass pass = (mode & 1) ? Pass::Capture : Pass::Screen;
    if (pass == Pass::Screen) HoldBackWaits(text);
    DoorInfo.Emulation.Set((mode & 2) ? "ANS" : "ASC");
    Session->LinesShown = 5;

    const Pieces p = ExpandMacros(Str255(text), pass);
    for (const Str255& piece : p.p)
        if (piece.size() > 255) std::abort();
    const bool inert = text.find_first_of("@:\x01") == std::string::npos;
    if (inert && p.p[0].str() + p.p[1].str() + p.p[2].str() != text) std::abort();
    return 0;
}

// Fuzz target for the local ANSI emulation: any byte stream ends as text
// or console operations; the cursor never leaves the text area and the
// pending sequence never grows past its bound.
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address -I. fuzz/fuzz_ansi.cpp \
//       build/libolmkit.a -lncursesw -ltelnet -o fuzz_ansi
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kit/console/ansi.h"
#include "kit/session/globals.h"
#include "platform/crt/crt.h"
#include "platform/machine/machine.h"

namespace {

void StartOnce() {
    static bool started = false;
    if (started) return;
    started = true;
    MachineStartHeadless();
    ResetKitState();
    Session = new SessionRecord{};
    Session->ScreenLines = 25;
    Session->StatusPage = 1;
    Config.Lines25 = 1;
    Config.StatusForeground = 15;
    Config.StatusBackground = 1;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StartOnce();
    if (size == 0) return 0;
    // The first byte picks the set-up: status line shown, caller page length.
    DoorInfo.StatusLineOn = data[0] & 1;
    DoorInfo.PageLength = static_cast<std::uint8_t>(data[0] >> 1);
    CrtResetModel(25);
    ResetAnsiState();
    CrtWindow(1, DoorInfo.StatusLineOn ? 3 : 1, 80, 25);
    for (std::size_t i = 1; i < size; ++i) {
        LocalAnsiChar(data[i]);
        Check(AnsiState.Pending.size() <= 50);
        Check(CrtWhereX() >= 1 && CrtWhereX() <= 80);
        Check(CrtWhereY() >= 1 && CrtWhereY() <= CrtWindowBottom() - CrtWindowTop() + 1);
        Check(CrtWindowBottom() == 25);
    }
    return 0;
}

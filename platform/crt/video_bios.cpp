// Interrupt 10h: the video BIOS functions the kit calls, by their effect on
// the screen model.
#include <string_view>

#include "platform/crt/console_state.h"
#include "platform/crt/crt.h"
#include "platform/hw/pc.h"

namespace {
constexpr std::uint8_t SetCursorShape = 0x01, WriteCharAttr = 0x09, Palette = 0x10, AltSelect = 0x12;
constexpr std::uint8_t PaletteBorder = 0x01, PaletteBlink = 0x03;
constexpr std::uint8_t AltRefresh = 0x36;
constexpr std::uint8_t RefreshOff = 1;
constexpr std::uint8_t AltSupported = 0x12;  // AL on return when the function exists

// Only BL = 36h is answered; any other subfunction returns with AL unchanged, so a caller testing
// AL for 12h finds it unsupported.
void AltSelectFunction(ScreenModel& screen, Registers& r) {
    if (r.bl() != AltRefresh) return;
    // AL = 1 stops the refresh; every other value, 0 included, turns it on.
    screen.SetRefresh(r.al() != RefreshOff);
    r.set_al(AltSupported);
}
}  // namespace

void VideoBiosInterrupt(Registers& r) {
    ScreenModel& screen = BoundScreen();
    switch (r.ah()) {
    case SetCursorShape: screen.SetCursorShape(r.cx); break;
    case WriteCharAttr:
        // Writes to a page other than 0 are dropped.
        if (r.bh() == 0) screen.WriteCharAttr(r.al(), r.bl(), r.cx);
        break;
    case Palette:
        // The border colour comes in BH, but the blink switch in BL.
        if (r.al() == PaletteBorder) screen.SetBorder(r.bh());
        if (r.al() == PaletteBlink) screen.SetBlink(r.bl() != 0);
        break;
    case AltSelect: AltSelectFunction(screen, r); break;
    default: break;
    }
}

// Takes no registers; the length is passed along, so text needs no terminating NUL.
void VideoWriteAttrText(std::uint8_t attr, std::string_view text) {
    BoundScreen().WriteAttrRun(reinterpret_cast<const unsigned char*>(text.data()), text.size(), attr);
}

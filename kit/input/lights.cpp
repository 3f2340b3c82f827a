// The keyboard lights (the BIOS keyboard flags byte at 0040:0017h, whose
// lock bits the BIOS shows on the lights) and video refresh off and on.
#include <cstdint>

#include "kit/input/watchdog.h"
#include "platform/crt/crt.h"
#include "platform/hw/pc.h"

namespace {
constexpr std::uint16_t KeyboardFlags = 0x17;
constexpr std::uint8_t ScrollLockBit = 0x10, NumLockBit = 0x20, CapsLockBit = 0x40;
constexpr std::uint8_t VideoBios = 0x10;
constexpr std::uint16_t VideoRefreshOff = 0x1201, VideoRefreshOn = 0x1200;  // AH 12h, AL 1 / 0
constexpr std::uint8_t VideoRefreshControl = 0x36;                          // BL

void SetKeyboardFlag(std::uint8_t bit, bool on) {
    std::uint8_t& flags = BiosData(KeyboardFlags);
    flags = static_cast<std::uint8_t>(on ? (flags | bit) : (flags & ~bit));
}

void VideoRefresh(std::uint16_t ax) {
    Registers r;
    r.ax = ax;
    r.set_bl(VideoRefreshControl);
    Intr(VideoBios, r);
}
}  // namespace

void SetCapsLed(bool on) { SetKeyboardFlag(CapsLockBit, on); }
void SetNumLed(bool on) { SetKeyboardFlag(NumLockBit, on); }
void SetScrollLed(bool on) { SetKeyboardFlag(ScrollLockBit, on); }
void BlankScreen() { VideoRefresh(VideoRefreshOff); }
void UnblankScreen() { VideoRefresh(VideoRefreshOn); }

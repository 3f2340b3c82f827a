// The incoming-call alert. It has no pause of its own: it runs again on
// every pass of the key wait for as long as the line signals a ring.
#include <cstdint>

#include "kit/console/statusline.h"
#include "kit/input/watchdog.h"
#include "kit/session/globals.h"
#include "platform/crt/crt.h"

namespace {
constexpr std::uint8_t IncomingCallPage = 16;
constexpr int FlashSteps = 10;
constexpr int RingToneHz = 100;
constexpr std::uint8_t BorderLit = 255, BorderDark = 0;

// The lights go round: Num, then Caps, then Scroll.
void RotateLights(int step) {
    switch (step % 3) {
    case 0:
        SetNumLed(true);
        SetScrollLed(false);
        break;
    case 1:
        SetCapsLed(true);
        SetNumLed(false);
        break;
    default:
        SetScrollLed(true);
        SetCapsLed(false);
        break;
    }
}

void Flash() {
    for (int i = 1; i <= FlashSteps; ++i) {
        SetBorderColour(i % 2 == 0 ? BorderLit : BorderDark);
        if (Config.RingSound) CrtSound(RingToneHz);
        RotateLights(i);
        bool last = CrtKeyPressed();
        CrtNoSound();
        if (last) break;
    }
}
}  // namespace

void IncomingCallAlert() {
    Session->StatusPage = IncomingCallPage;
    DrawStatusLine();
    if (Config.RingFlash) Flash();
    SetBorderColour(BorderDark);
    SetCapsLed(false);
    SetScrollLed(false);
    SetNumLed(false);
}

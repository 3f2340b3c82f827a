// The console services of crt.h on the bound screen model and keyboard.
#include <poll.h>

#include "platform/crt/console_state.h"
#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "platform/crt/host.h"

namespace {
ScreenModel g_screen;
KeyQueue g_keys;
void (*g_waitHook)(int clockMs) = nullptr;
bool (*g_endCheck)() = nullptr;

// How long one wait for a key lasts before the queue is looked at again;
// the wait returns early when a key arrives.
constexpr int KeyWaitClockMs = 1000;
constexpr int FallbackWaitMs = 100;
constexpr unsigned char KeyBackspace = 8, KeyEnter = 13, KeyExtended = 0;

// Without the machine's wait (a program that set up no machine), the view's
// terminal is waited on directly.
void FallbackWait() {
    CrtHostRefresh(false);
    pollfd p{CrtInputFd(), POLLIN, 0};
    int timeout = CrtInputTimeoutMs();
    if (timeout < 0 || timeout > FallbackWaitMs) timeout = FallbackWaitMs;
    poll(&p, p.fd >= 0 ? 1 : 0, timeout);
    CrtHostInput();
}

void WaitOnce() {
    if (g_waitHook) g_waitHook(KeyWaitClockMs);
    else FallbackWait();
}

void WaitForKey() {
    while (g_keys.Empty()) WaitOnce();
}
}  // namespace

ScreenModel& BoundScreen() { return g_screen; }
KeyQueue& BoundKeys() { return g_keys; }
void CrtSetWaitHook(void (*wait)(int clockMs)) { g_waitHook = wait; }
void CrtSetEndCheck(bool (*ended)()) { g_endCheck = ended; }

void CrtWindow(int x1, int y1, int x2, int y2) { g_screen.SetWindow(x1, y1, x2, y2); }
int CrtWindowTop() { return g_screen.WindowTop(); }
int CrtWindowBottom() { return g_screen.WindowBottom(); }
void CrtGotoXY(int x, int y) { g_screen.GotoXY(x, y); }
int CrtWhereX() { return g_screen.WhereX(); }
int CrtWhereY() { return g_screen.WhereY(); }
void CrtTextColor(int c) { g_screen.TextColor(c); }
void CrtTextBackground(int c) { g_screen.TextBackground(c); }
void CrtTextColors(int foreground, int background) {
    g_screen.TextColor(foreground);
    g_screen.TextBackground(background);
}
std::uint8_t CrtTextAttr() { return g_screen.TextAttr(); }
void CrtSetTextAttr(std::uint8_t attr) { g_screen.SetTextAttr(attr); }
void CrtClrScr() { g_screen.ClrScr(); }
void CrtClrEol() { g_screen.ClrEol(); }
void CrtWrite(unsigned char ch) { g_screen.Write(ch); }

void CrtWrite(std::string_view text) {
    g_screen.WriteText(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void CrtWritePrintable(std::string_view text) {
    g_screen.WritePrintable(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void CrtWriteLn(std::string_view text) {
    if (!text.empty()) CrtWrite(text);
    g_screen.Write('\r');
    g_screen.Write('\n');
}

void CrtTextMode(int mode, int rows) { g_screen.TextMode(mode, rows); }
int CrtScreenRows() { return g_screen.Rows(); }

bool CrtKeyPressed() {
    // Keys typed since the last wait are taken in now, as the PC's keyboard
    // interrupt would have done.
    if (g_keys.Empty()) CrtHostInput();
    return !g_keys.Empty();
}

unsigned char CrtReadKey() {
    WaitForKey();
    return g_keys.Pop();
}

std::string CrtReadLine(std::size_t maxLen) {
    std::string line;
    for (;;) {
        // A terminal that went away (SIGHUP) would never send the Enter.
        while (g_keys.Empty()) {
            if (g_endCheck != nullptr && g_endCheck()) return {};
            WaitOnce();
        }
        unsigned char ch = CrtReadKey();
        if (ch == KeyExtended) {
            CrtReadKey();  // an extended key has no place in a line
        } else if (ch == KeyEnter) {
            CrtWriteLn();
            return line;
        } else if (ch == KeyBackspace) {
            if (!line.empty()) {
                line.pop_back();
                CrtWrite("\b \b");
            }
        } else if (ch >= ' ' && line.size() < maxLen) {
            line.push_back(char(ch));
            CrtWrite(ch);
        }
    }
}

void CrtSound(int hz) { g_screen.Sound(hz); }
void CrtNoSound() { g_screen.NoSound(); }

std::uint8_t& BiosData(std::uint16_t offset) { return g_screen.BiosData(offset); }

std::uint8_t* VideoMemory(std::uint16_t segment) {
    constexpr std::uint16_t ColourSegment = 0xB800, MonoSegment = 0xB000;
    if (segment != ColourSegment && segment != MonoSegment) return nullptr;
    return g_screen.Video();
}

void CrtResetModel(int rows) {
    g_screen.Reset(rows);
    g_keys.Clear();
}

void CrtPushKey(unsigned char ch) { g_keys.Push(ch); }
void CrtPushExtendedKey(unsigned char scan) { g_keys.PushExtended(scan); }
unsigned char CrtCellChar(int x, int y) { return g_screen.CellChar(x, y); }
std::uint8_t CrtCellAttr(int x, int y) { return g_screen.CellAttr(x, y); }
std::uint8_t CrtBorderColour() { return g_screen.Border(); }
bool CrtBlinkEnabled() { return g_screen.BlinkEnabled(); }
bool CrtRefreshOn() { return g_screen.RefreshOn(); }
std::uint16_t CrtCursorShape() { return g_screen.CursorShape(); }
int CrtCurrentTone() { return g_screen.CurrentTone(); }
int CrtToneCount() { return g_screen.ToneCount(); }
int CrtBellCount() { return g_screen.BellCount(); }

// Saving and restoring the whole local screen (video memory and cursor),
// and the sysop's switch between 25 and 50 screen lines.
#include "kit/console/screen.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kit/console/ansi.h"
#include "kit/console/statusline.h"
#include "kit/session/globals.h"
#include "platform/crt/crt.h"

SavedScreenBlock* SavedScreen = nullptr;

namespace {

constexpr std::uint16_t MonoSegment = 0xB000;
constexpr std::uint16_t ColourSegment = 0xB800;
constexpr std::size_t CursorColumnByte = 10000;
constexpr std::size_t CursorRowByte = 10001;
constexpr int Columns = 80;
constexpr int Rows25 = 25;
constexpr int Rows50 = 50;
constexpr int StatusRows = 2;

// Video bytes of the six line modes, in the order their flags are tested.
struct LineModeSize {
    Bool8 ConfigRecord::*flag;
    std::uint32_t bytes;
};
constexpr LineModeSize LineModeSizes[] = {
    {&ConfigRecord::Lines25, 4000}, {&ConfigRecord::Lines30, 4800}, {&ConfigRecord::Lines34, 5440},
    {&ConfigRecord::Lines43, 6880}, {&ConfigRecord::Lines50, 8000}, {&ConfigRecord::Lines60, 9600},
};

// The one saved screen's video byte count; a restore in a mode with fewer
// rows puts back only what that mode holds, one with more rows no more
// than was saved.
std::uint32_t SavedBytes = 0;

std::uint8_t* Video() { return VideoMemory(Config.MonoDisplay ? MonoSegment : ColourSegment); }

}  // namespace

std::uint32_t ScreenSaveSize() {
    for (const LineModeSize& m : LineModeSizes)
        if (Config.*m.flag) return m.bytes;
    return 0;
}

void SaveScreen(SavedScreenBlock*& holder) {
    // One saved screen at a time: an earlier one still held is replaced.
    delete holder;
    holder = new (std::nothrow) SavedScreenBlock;
    if (holder == nullptr) return;
    SavedBytes = ScreenSaveSize();
    std::memcpy(holder->bytes, Video(), SavedBytes);
    holder->bytes[CursorColumnByte] = static_cast<std::uint8_t>(CrtWhereX());
    holder->bytes[CursorRowByte] = static_cast<std::uint8_t>(CrtWhereY());
}

void RestoreScreen(SavedScreenBlock*& holder) {
    if (holder == nullptr) return;
    std::memcpy(Video(), holder->bytes, std::min(SavedBytes, ScreenSaveSize()));
    CrtGotoXY(holder->bytes[CursorColumnByte], holder->bytes[CursorRowByte]);
    delete holder;
    holder = nullptr;
}

void ToggleScreenLines() {
    DrawStatusLine();
    int y = CrtWhereY();
    int x = CrtWhereX();
    SaveScreen(SavedScreen);
    bool toFifty = Config.Lines25;
    Config.Lines25 = !toFifty;
    Config.Lines50 = toFifty;
    Session->ScreenLines = toFifty ? Rows50 : Rows25;
    ResetTextMode();
    CrtWindow(1, DoorInfo.StatusLineOn ? 1 + StatusRows : 1, Columns, Session->ScreenLines);
    DrawStatusLine();
    RestoreScreen(SavedScreen);
    if (!toFifty) {
        int lastTextRow = DoorInfo.StatusLineOn ? Rows25 - StatusRows : Rows25;
        if (y > lastTextRow) y -= Rows25;
    }
    CrtGotoXY(x, y);
    CursorNormal();
}

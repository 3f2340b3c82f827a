// Saving and restoring the local screen, and the 25/50-line switch (local
// only; nothing reaches the caller, nothing ends the run).
#pragma once
#include <cstdint>
struct SavedScreenBlock {
    std::uint8_t bytes[10002];
};
extern SavedScreenBlock* SavedScreen;  // the one shared holder
// Bytes of video memory of the current mode (Config.Lines25 / Lines50).
std::uint32_t ScreenSaveSize();
// Copies the screen and the cursor into a new block in holder (replacing
// one still held); RestoreScreen puts it back and releases the block.
void SaveScreen(SavedScreenBlock*& holder);
void RestoreScreen(SavedScreenBlock*& holder);
// Alt-M: 25 <-> 50 rows; writes Config.Lines25/Lines50, Session->ScreenLines.
void ToggleScreenLines();
